// Test signals and measurements of the test host (portable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsignal {

// A sine sweep from f0 to f1 Hz with an exponential frequency path.
std::vector<float> logSweep(double rate, double seconds, double f0, double f1, float amplitude);
// White noise in bursts of burstSeconds separated by gaps of the same length.
std::vector<float> noiseBursts(double rate, double seconds, double burstSeconds, float amplitude, uint32_t seed);
// The demo signal: noise bursts, then a sweep over the audio band; one vector per channel.
std::vector<std::vector<float>> demoSignal(double rate, int32_t channels);

// |sum x[n] e^(-j w n)| at hz.
double magnitudeAt(const std::vector<float>& x, double hz, double rate, size_t from = 0, size_t count = SIZE_MAX);
// Gain in dB from in to out at hz, both taken over the whole signal with a Hann window.
double transferDb(const std::vector<float>& in, const std::vector<float>& out, double hz, double rate);
// Index of the sample of largest magnitude.
size_t peakIndex(const std::vector<float>& x);

} // namespace testsignal
