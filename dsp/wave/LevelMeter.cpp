/*
 * Reduces each block to one extreme value with a sample count and hands both to the reader through
 * two slots and an atomic sequence. produce() measures and calls publish(), which merges the block
 * with what is still unread. getLevel() takes the newest slot, sets the sequence to -1 and lets
 * update() convert the value and step the three levels. Once data has stayed away for the idle
 * interval, it feeds update() the start value and a count made from elapsed time. updateSettings()
 * derives the values all this rests on, so it has to run before resetLevels().
 */
#include "dsp/wave/LevelMeter.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace dsp {

namespace {

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Sample counts saturate: with nobody reading, a count would otherwise overflow after hours.
std::int32_t addCounts(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t(a) + std::int64_t(b);
    return sum > kMaxCount ? kMaxCount : std::int32_t(sum);
}

// Truncation to a sample count, 0 for negative values and NaN, saturated at the top.
std::int32_t toCount(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= double(kMaxCount)) return kMaxCount;
    return std::int32_t(x);
}

// The largest (or smallest) of start and the n samples (or their absolute values), in four running
// lanes. A NaN sample never wins a comparison, so it is ignored.
template <bool Largest, bool Magnitude>
float blockExtreme(const float* samples, std::int32_t n, float start) {
    auto better = [](float x, float v) { return Largest ? (x > v ? x : v) : (x < v ? x : v); };
    auto value = [](float x) { return Magnitude ? std::fabs(x) : x; };
    // One register of lanes: max(x, v) and min(x, v) are x > v ? x : v and x < v ? x : v.
    __m128 lanes = _mm_set1_ps(start);
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 x = _mm_loadu_ps(samples + i);
        if (Magnitude) x = _mm_and_ps(x, magnitudeMask);
        // Both instructions return the second operand when either one is NaN, so lanes must stay
        // second for a NaN sample to be dropped.
        lanes = Largest ? _mm_max_ps(x, lanes) : _mm_min_ps(x, lanes);
    }
    alignas(16) float v[4];
    _mm_store_ps(v, lanes);
    for (; i < n; ++i) v[0] = better(value(samples[i]), v[0]);
    return better(better(v[0], v[1]), better(v[2], v[3]));
}

} // namespace

LevelMeter::LevelMeter(wave::Environment* environment, IntervalTimer* timer)
    : Source(environment), timer(timer) {
    setAutoProcess(2);
    listenToRate();
    updateSettings();
    for (float& level : levels) level = resetValue;
    heldPeak = resetValue;
    counters[1] = addCounts(holdSamples, 1);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setConverter(Converter* newConverter, std::int32_t factor) {
    converter.reset(newConverter);
    converterFactor = factor < 1 ? 1 : factor;
    // produce() writes frames times factor samples here, so the size covers at most one block.
    converted.resize(environment->getBlockSize() * converterFactor);
    updateSettings();
}

void LevelMeter::updateSettings() {
    effectiveRate = double(environment->getSampleRate());
    // Counts are taken after conversion, so 44100 Hz with a factor of 4 makes 176400 samples per
    // second and a window of 0.05 s makes 8820 samples.
    if (preProcessing.get() && converter) effectiveRate *= double(converterFactor);
    const double sign = rising() ? -1.0 : 1.0;
    fallPerSample[0] = sign * double(fastFallRate.get()) / effectiveRate;
    fallPerSample[1] = sign * double(heldFallRate.get()) / effectiveRate;
    windowSamples = toCount(effectiveRate * double(peakWindow.get()));
    holdSamples = toCount(effectiveRate * double(holdTime.get()));
    resetValue = rising() ? floor.get() : ceiling.get();
    if (inputKind.get() != 1 && decibelConversion.get() == 1) {
        // The inverse of the conversion in update(), so that silence comes back as the reset
        // value: -90 dB is an amplitude of about 0.0000316, or 1e-9 as power.
        double start = std::exp(double(resetValue) * 0.1151292546497023);
        if (inputKind.get() == 2) start *= start;
        startValue = float(start);
    } else {
        startValue = resetValue;
    }
}

float LevelMeter::extreme(float a, float b) const {
    if (rising()) return b > a ? b : a;
    return b < a ? b : a;
}

float LevelMeter::clampLevel(float v) const {
    // Floor last, so that inverted limits end on the floor rather than in undefined order.
    const float top = ceiling.get();
    const float bottom = floor.get();
    if (v > top) v = top;
    // The negated test also sends NaN to the floor.
    if (!(v >= bottom)) v = bottom;
    return v;
}

bool LevelMeter::produce(AlignedArray<float>*, std::int32_t frames, std::uint32_t) {
    if (!input) return false;
    const float* samples = input->getOutputData(frames, 0);
    if (!samples) samples = zeros()->data();
    std::int32_t n = frames;
    if (preProcessing.get() && converter) {
        converter->convert(samples, converted.data(), frames);
        samples = converted.data();
        n = frames * converterFactor;
    }

    // Only amplitudes bound for dB lose their sign; values already in dB, such as -20, must keep
    // theirs to compare correctly.
    const bool magnitude = inputKind.get() == 0 && decibelConversion.get() == 1;
    float v;
    if (rising())
        v = magnitude ? blockExtreme<true, true>(samples, n, startValue) : blockExtreme<true, false>(samples, n, startValue);
    else
        v = magnitude ? blockExtreme<false, true>(samples, n, startValue)
                      : blockExtreme<false, false>(samples, n, startValue);
    publish(v, n);
    return false;
}

// Fills the slot the sequence does not point to, then moves the sequence on to it. If getLevel()
// took the old data in between, the exchange fails and the next pass publishes this block alone,
// so no block is lost or counted twice.
void LevelMeter::publish(float value, std::int32_t count) {
    for (;;) {
        std::int32_t s = sequence.load();
        std::int32_t k = 0;
        float merged = value;
        std::int32_t total = count;
        if (s != -1) {
            const Slot& previous = slots[s & 1];
            merged = extreme(previous.value.load(), value);
            total = addCounts(previous.count.load(), count);
            k = (s & 1) ^ 1;
        }
        slots[k].value.store(merged);
        slots[k].count.store(total);
        // The sequence wraps from the largest value to 0, which keeps the slot parity alternating.
        const std::int32_t next = s == kMaxCount ? 0 : s + 1;
        if (sequence.compare_exchange_strong(s, next)) return;
    }
}

float LevelMeter::getLevel(std::int32_t index) {
    if (index < 0 || index > 2) return resetValue;
    float value = 0.0f;
    std::int32_t count = 0;
    bool taken = false;
    for (;;) {
        std::int32_t s = sequence.load();
        if (s == -1) break;
        value = slots[s & 1].value.load();
        count = slots[s & 1].count.load();
        // Succeeds only if nothing was published since the sequence was loaded, so value and count
        // belong together.
        if (sequence.compare_exchange_strong(s, -1)) {
            taken = true;
            break;
        }
    }
    if (taken) {
        update(value, count);
        idle = false;
    } else {
        const std::uint32_t elapsed = timer->getElapsedMs();
        // Once idle, reads no longer wait for the interval, so the decay follows each read: 25 ms
        // at 44100 Hz count as 1102 samples.
        if (double(elapsed) > double(idleInterval.get()) || (idle && elapsed > 0)) {
            if (!(levels[0] == resetValue && levels[1] == resetValue))
                update(startValue, toCount(double(elapsed) * effectiveRate * 0.001));
            idle = true;
        }
    }
    return levels[index];
}

void LevelMeter::update(float value, std::int32_t count) {
    if (inputKind.get() != 1 && decibelConversion.get() == 1) {
        double x = double(value);
        // 20 log10 of the root equals 10 log10 of the power: 0.01 becomes 0.1 and so -20 dB.
        if (inputKind.get() == 2) x = std::sqrt(x);
        const double db = x > 1e-10 ? 20.0 * std::log10(x) : -180.0;
        value = db > -180.0 ? float(db) : -180.0f;
    }
    for (std::int32_t i = 0; i < 3; ++i) updateLevel(i, value, count);
    timer->restart();
}

// Steps one level by a value v that stands for n samples. A value beyond the level is taken at
// once; otherwise the level waits until its counter passes the delay and then falls. For level 2
// mayFall stays false, which is why fallPerSample needs just two entries.
void LevelMeter::updateLevel(std::int32_t i, float v, std::int32_t n) {
    const bool up = rising();
    auto beyond = [up](float a, float b) { return up ? a > b : a < b; };

    counters[i] = addCounts(counters[i], n);
    bool mayFall = i == 0;
    if (i == 1) {
        if (v > 0.0f && clipHold.get() && up && ceiling.get() > 0.0f) clipped = true;
        // Clipping stops the fall but not a further rise.
        mayFall = !clipped;
    }
    if (mayFall && double(n) > double(environment->getSampleRate())) {
        // More than a second passed: whatever was shown has gone.
        v = resetValue;
        if (i == 1) heldPeak = resetValue;
    }
    if (beyond(v, levels[i])) {
        levels[i] = clampLevel(v);
        counters[i] = 0;
        return;
    }
    const std::int32_t delay = i == 0 ? windowSamples : holdSamples;
    if (mayFall && counters[i] > delay) {
        float f = float(double(levels[i]) + double(n) * fallPerSample[i]);
        if (beyond(v, f)) f = v;
        // From -10 dB at 15 dB per second, 4410 samples at 44100 Hz bring f to -11.5; a heldPeak
        // of -11 lies beyond that, so the level stops there and a new hold begins.
        if (i == 1 && beyond(heldPeak, f)) {
            counters[1] = 0;
            f = heldPeak;
            heldPeak = resetValue;
        }
        levels[i] = clampLevel(f);
        return;
    }
    if (i == 1 && holdSamples / 2 < counters[1] && counters[1] < holdSamples) heldPeak = extreme(heldPeak, v);
}

void LevelMeter::resetPeaks() {
    clipped = false;
    levels[2] = resetValue;
    heldPeak = resetValue;
    // Set past the hold, so that a level that was frozen can fall at the next update instead of
    // being held again.
    counters[1] = addCounts(holdSamples, 1);
}

void LevelMeter::resetLevels() {
    heldPeak = resetValue;
    for (std::int32_t& counter : counters) counter = 0;
    levels[0] = resetValue;
    // A clipped reading survives setting and rate changes until resetPeaks() clears it.
    if (!clipped) {
        levels[1] = resetValue;
        levels[2] = resetValue;
    }
    sequence.store(-1);
}

void LevelMeter::propertyChanged(const void* property) {
    updateSettings();
    if (property == &direction || property == &inputKind || property == &decibelConversion || property == &floor ||
        property == &ceiling)
        resetLevels();
}

void LevelMeter::sampleRateChanged() {
    updateSettings();
    resetLevels();
}

} // namespace dsp
