// Helpers for the equaliser processor tests: band set-up, block rendering and sine measurement.
#pragma once
#include "equaliser/BandResponse.h"
#include "equaliser/EQBandDesign.h"
#include "equaliser/OrvellaChannelGraph.h"
#include "equaliser/OrvellaProcessor.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace ptest {

inline std::unique_ptr<equaliser::OrvellaProcessor> make(std::int32_t channels = 2) {
    return std::unique_ptr<equaliser::OrvellaProcessor>(equaliser::createOrvellaProcessor(channels));
}

// shapeItem: index of "Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf".
inline void setBand(equaliser::OrvellaProcessor& p, int band, int shapeItem, double hz, float gainDb, float q, int slope = 1,
                    int placement = 2) {
    equaliser::EQParameterSet* s = p.getBand(band);
    s->frequency.setValue(float(std::log2(hz)), 0);
    s->gain.setValue(gainDb, 0);
    s->q.setValue(equaliser::qToKnob(q), 0);
    s->shape.setValue(float(shapeItem), 0);
    s->slope.setValue(float(slope), 0);
    s->stereoPlacement.setValue(float(placement), 0);
    s->state.setValue(1.0f, 0);
}

// Renders left/right through the processor in host blocks of the given size.
inline void render(equaliser::OrvellaProcessor& p, const std::vector<float>& inL, const std::vector<float>& inR,
                   std::vector<float>& outL, std::vector<float>& outR, int blockSize = 256) {
    const int n = int(inL.size());
    outL.assign(std::size_t(n), 0.0f);
    outR.assign(std::size_t(n), 0.0f);
    for (int pos = 0; pos < n; pos += blockSize) {
        const int frames = std::min(blockSize, n - pos);
        const float* ins[2] = {inL.data() + pos, inR.data() + pos};
        float* outs[2] = {outL.data() + pos, outR.data() + pos};
        p.process(ins, p.getChannelCount(), outs, p.getChannelCount(), frames, nullptr);
    }
}

inline std::vector<float> sine(double hz, int n, double rate = 44100.0, double amplitude = 0.5, double sign = 1.0) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = float(sign * amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return v;
}

// Amplitude of the hz component of x[from, from + count) by correlation.
inline double amplitude(const std::vector<float>& x, double hz, int from, int count, double rate = 44100.0) {
    double c = 0.0, s = 0.0;
    for (int i = from; i < from + count; ++i) {
        const double w = 2.0 * std::numbers::pi * hz * i / rate;
        c += x[std::size_t(i)] * std::cos(w);
        s += x[std::size_t(i)] * std::sin(w);
    }
    return 2.0 * std::sqrt(c * c + s * s) / count;
}

inline double toDb(double g) { return 20.0 * std::log10(g); }

// Gain in dB of the analog band prototype at hz.
inline double prototypeDb(int shapeItem, int slope, float gainDb, float q, double f0, double hz, double rate = 44100.0) {
    dsp::AnalogFilterPrototype proto;
    const double w0 = double(float(f0 * 2.0 * std::numbers::pi / rate));
    equaliser::designBandPrototype(equaliser::EQParameterSet::shapeTable[shapeItem], slope, gainDb, q, w0, proto);
    return 10.0 * std::log10(proto.getMagnitude(2.0 * std::numbers::pi * hz / rate));
}

} // namespace ptest
