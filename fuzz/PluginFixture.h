// One equaliser model per fuzzing process, and checks that hold after any input.
#pragma once
#include "equaliser/OrvellaPlugin.h"
#include "framework/PluginParameter.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace fuzz {

// Destroyed at exit, before the leak check, so that what it owns is not reported.
inline equaliser::OrvellaPlugin& plugin() {
    static equaliser::OrvellaPlugin model(2);
    return model;
}

inline std::vector<float> valuesOf(framework::GenericPlugin& p) {
    std::vector<float> v(std::size_t(p.getParameterCount()));
    for (std::int32_t i = 0; i < p.getParameterCount(); ++i) v[std::size_t(i)] = p.getParameter(i)->getValue();
    return v;
}

inline void restoreValues(framework::GenericPlugin& p, const std::vector<float>& v) {
    for (std::int32_t i = 0; i < p.getParameterCount() && std::size_t(i) < v.size(); ++i)
        p.getParameter(i)->setValue(v[std::size_t(i)], 0);
}

// Every parameter holds a finite value inside its range.
inline void checkValues(framework::GenericPlugin& p) {
    for (std::int32_t i = 0; i < p.getParameterCount(); ++i) {
        const framework::AbstractPluginParameter* q = p.getParameter(i);
        const float v = q->getValue();
        const float lo = std::fmin(q->getMinimum(), q->getMaximum());
        const float hi = std::fmax(q->getMinimum(), q->getMaximum());
        if (!std::isfinite(v) || v < lo || v > hi) std::abort();
    }
}

inline void checkUnchanged(framework::GenericPlugin& p, const std::vector<float>& before) {
    for (std::int32_t i = 0; i < p.getParameterCount(); ++i)
        if (p.getParameter(i)->getValue() != before[std::size_t(i)]) std::abort();
}

} // namespace fuzz
