/*
 * Makes test signals and measures what a processor did to them. The sweep and the noise bursts are
 * joined into one demo signal per channel. The measuring side correlates a signal with a single
 * frequency, and comparing input and output that way gives the gain there in decibels. The
 * functions share no state, so equal arguments give equal results.
 */
#include "testhost/Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace testsignal {

std::vector<float> logSweep(double rate, double seconds, double f0, double f1, float amplitude) {
    const size_t n = size_t(rate * seconds);
    std::vector<float> x(n);
    // Growth rate of the frequency: 20 to 20000 Hz in 2.5 s gives ln(1000) / 2.5, about 2.76 per
    // second. The phase below is the integral of that rising frequency. f0 and f1 must be positive
    // and differ, since k is a divisor.
    const double k = std::log(f1 / f0) / seconds;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double phase = 2.0 * std::numbers::pi * f0 * (std::exp(k * t) - 1.0) / k;
        // Short fades keep the ends free of clicks.
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01});
        x[i] = float(amplitude * fade * std::sin(phase));
    }
    return x;
}

std::vector<float> noiseBursts(double rate, double seconds, double burstSeconds, float amplitude, uint32_t seed) {
    const size_t n = size_t(rate * seconds);
    // At least one sample, because the loop divides by it. At 48000 Hz, 0.25 s gives 12000 samples
    // of noise, then 12000 of silence.
    const size_t burst = std::max<size_t>(1, size_t(rate * burstSeconds));
    std::vector<float> x(n, 0.0f);
    uint32_t s = seed ? seed : 1;
    for (size_t i = 0; i < n; ++i) {
        // The generator wraps modulo 2^32 and also advances through the silent stretches; read as
        // signed and scaled, it spans -1 to 1.
        s = s * 1664525u + 1013904223u;
        const float white = float(int32_t(s)) / 2147483648.0f;
        if ((i / burst) % 2 == 0) x[i] = amplitude * white;
    }
    return x;
}

std::vector<std::vector<float>> demoSignal(double rate, int32_t channels) {
    std::vector<std::vector<float>> out;
    for (int32_t c = 0; c < channels; ++c) {
        // The seed differs per channel, so the noise does too, while the sweep is the same in all
        // channels.
        std::vector<float> x = noiseBursts(rate, 1.5, 0.25, 0.25f, 12345u + uint32_t(c));
        const std::vector<float> sweep = logSweep(rate, 2.5, 20.0, 20000.0, 0.25f);
        x.insert(x.end(), sweep.begin(), sweep.end());
        out.push_back(std::move(x));
    }
    return out;
}

double magnitudeAt(const std::vector<float>& x, double hz, double rate, size_t from, size_t count) {
    // SIZE_MAX means up to the end and is handled apart, because from + count could overflow.
    const size_t end = count == SIZE_MAX ? x.size() : std::min(x.size(), from + count);
    const double w = 2.0 * std::numbers::pi * hz / rate;
    // Rotating phasor, renormalised now and then.
    std::complex<double> sum = 0.0, rot = 1.0;
    const std::complex<double> step = std::polar(1.0, -w);
    for (size_t i = from; i < end; ++i) {
        sum += double(x[i]) * rot;
        rot *= step;
        // Rounding slowly changes the phasor's length, so it is set back to 1 at every index
        // divisible by 1024.
        if ((i & 1023) == 0) rot /= std::abs(rot);
    }
    return std::abs(sum);
}

double transferDb(const std::vector<float>& in, const std::vector<float>& out, double hz, double rate) {
    const size_t n = std::min(in.size(), out.size());
    std::vector<float> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        // A Hann window limits leakage from other frequencies; its scale cancels in the ratio, as
        // both signals get it.
        const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        a[i] = float(in[i] * h);
        b[i] = float(out[i] * h);
    }
    const double mi = magnitudeAt(a, hz, rate), mo = magnitudeAt(b, hz, rate);
    // The floor avoids a logarithm of zero: two silent signals give 0 dB, and a doubled output
    // about 6 dB.
    return 20.0 * std::log10(std::max(mo, 1e-30) / std::max(mi, 1e-30));
}

// The first of equal peaks wins; an empty signal gives 0, so the caller must check the size before
// indexing.
size_t peakIndex(const std::vector<float>& x) {
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

} // namespace testsignal
