#pragma once

// The equaliser's 189 parameters in their fixed index order: 24 band sets of
// seven (0 .. 167), then the global, analyser and remaining parameters
// (168 .. 188). A base of both the plug-in model and the processor; each
// holds its own copy and is the owner its parameters register with.

#include <cstdint>

#include "equaliser/EQParameterSet.h"
#include "equaliser/GlobalParameters.h"
#include "framework/GenericPluginBase.h"

namespace equaliser {

class OrvellaParameters {
public:
    static constexpr int32_t kBandCount = EQParameterSetArray::kBandCount;
    static constexpr int32_t kParametersPerBand = EQParameterSet::kParameterCount;
    static constexpr int32_t kParameterCount = 189;

    // Constructs (so registers) every parameter, complete with its range,
    // default, items or unit, mappings and help text, and configures the owner.
    explicit OrvellaParameters(framework::GenericPluginBase* owner);
    OrvellaParameters(const OrvellaParameters&) = delete;
    OrvellaParameters& operator=(const OrvellaParameters&) = delete;

    // Binds every band's gain scale to "Gain Scale"; the derived class calls
    // it once after its own base is initialised.
    void setUpParameters();

    // Band 0 .. 23; null outside.
    EQParameterSet* getBand(int32_t band) const { return bands.getSet(band); }

    EQParameterSetArray bands;
    GlobalParameters globals;
};

} // namespace equaliser
