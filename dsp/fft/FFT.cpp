/*
 * Builds the tables, windows and stage costs of a power-of-two real transform and runs the
 * transform in slices, with a cursor that survives between calls. An FFT holds what depends on the
 * length alone; workspaces keep a reference to it and read its tables on every run, so the length
 * must not change while a transform is under way. A stage reads the current buffer, writes the
 * other and swaps the two when it completes. The usual order is setLength, then a load or a cursor
 * reset, then runForward or runInverse until the stages are done, then a store. The result lies
 * wherever data() points at that moment, so pointers taken before a run go stale.
 */
#include "dsp/fft/FFT.h"

#include "dsp/Mapping.h"
#include "dsp/fft/FFTPasses.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>

namespace dsp {

namespace {

// Length 8 has just stages 1 and 2, which use no twiddles; the twiddle offsets (1 << s) - 8 start
// from this, with stage 3 at 0.
constexpr std::int32_t kMinimumLength = 8;
// 2^30 is the largest power of two a signed 32-bit integer holds, so the doubling in log2Ceil
// stops before it overflows.
constexpr std::int32_t kMaximumLog2 = 30;
// Elements per cache-sized chunk of the early stages (two buffers of 4 KB).
constexpr std::int32_t kChunk = 1024;
constexpr std::int32_t kPageFloats = 1024;  // 4 KB
// The own buffer starts on a 64-byte line: sixteen-wide loads of a spectrum then never straddle two.
constexpr std::int32_t kLineFloats = 16;

// Moves p forward by 0 to 15 floats to the next 64-byte boundary, which is why storage passed here
// carries kLineFloats spare elements. An address 16 bytes past a boundary moves 48 bytes, or 12
// floats.
float* lineAligned(float* p) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((64 - (a & 63)) & 63) / sizeof(float);
}

// Returns the exponent and sets power to the smallest power of two not below n: 1000 gives 1024
// and 10. For n above 2^30 the result stays at 2^30 and is then smaller than n.
std::int32_t log2Ceil(std::int32_t n, std::int32_t& power) {
    std::int32_t l = 0;
    power = 1;
    while (power < n && l < kMaximumLog2) {
        power <<= 1;
        ++l;
    }
    return l;
}

// The aligned SSE loads and stores in inverseOutput fault on other addresses, so this test picks
// the path.
bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Inverse stages s + 1 and s of the whole transform.
void fftTwoPassesInverse(const FFT& t, const float* in, float* out, std::int32_t s, std::int32_t length) {
    // Here s is the lower stage of the pair, so its quarter size 1 << (s - 1) is passed, while the
    // mirrored twiddles belong to s + 1 and need s + 1 >= 4.
    ifftTwoPasses(in, out, t.twiddles(s), t.twiddles(s + 1), t.mirroredTwiddles(s + 1), 1 << (s - 1), 0, length);
}

} // namespace

// ---- FFT ------------------------------------------------------------------------------------------

FFT::FFT(std::int32_t size) {
    std::int32_t power;
    const std::int32_t l = log2Ceil(std::max(size, kMinimumLength), power);
    capacity_ = power;
    indexTable_.assign(std::size_t(capacity_), 0);
    window_.assign(std::size_t(capacity_), 0.0f);
    // Room for the largest length, so the assign in setLength does not reallocate on the audio
    // thread.
    stageCosts_.reserve(std::size_t(l) + 1);
    // The stated table, then the same values in the mirrored order of the two-stage sweeps.
    twiddles_.resize(capacity_ - 8 > 0 ? 2 * (capacity_ - 8) : 1);
}

FFT::~FFT() = default;

// The capacity check comes before any member is written, so a refused length leaves the old tables
// usable.
bool FFT::setLength(std::int32_t n) {
    std::int32_t length;
    const std::int32_t l = log2Ceil(std::max(n, kMinimumLength), length);
    if (length > capacity_) return false;
    if (length == length_) return true;

    length_ = length;
    log2Length_ = l;

    // Bit-reversal permutation.
    std::int32_t j = 0;
    // j counts in bit-reversed order: the carry runs from the top bit downwards. For length 8 the
    // table becomes 0, 4, 2, 6, 1, 5, 3, 7. The last index is its own reversal and is set after
    // the loop, since there is no further step to take from it.
    for (std::int32_t i = 0; i < length - 1; ++i) {
        indexTable_[i] = j;
        std::int32_t m = length / 2;
        while (j >= m && m >= 1) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    indexTable_[length - 1] = length - 1;

    // Twiddles: stage s holds k pi / 2^s for k < 2^(s-1), four sines then four cosines per group.
    for (std::int32_t s = 3; s <= l - 1; ++s) {
        // Stage s takes 2^s floats, so the stages pack without gaps: stage 3 at 0, stage 4 at 8,
        // stage 5 at 24. Stages up to l - 1 fill 2^l - 8 floats in total.
        float* t = twiddles_.data() + ((1 << s) - 8);
        const std::int32_t count = 1 << (s - 1);
        for (std::int32_t k = 0; k < count; ++k) {
            // The angle comes from k directly, in double precision, rather than from a running
            // sum, so rounding error does not build up along the table.
            const double a = double(k) * std::numbers::pi / double(1 << s);
            t[8 * (k / 4) + (k % 4)] = float(std::sin(a));
            t[8 * (k / 4) + 4 + (k % 4)] = float(std::cos(a));
        }
    }

    // Mirrored copies: for stage s >= 4 (quarter size Q), group g holds the bins Q - 4g - j in lane j
    // (lane 0 of group 0, bin Q, is never used).
    for (std::int32_t s = 4; s <= l - 1; ++s) {
        const float* t = twiddles_.data() + ((1 << s) - 8);
        // The second half starts at an offset set by the capacity, not the length, to match
        // mirroredTwiddles() whatever length is in use.
        float* m = twiddles_.data() + (capacity_ - 8) + ((1 << s) - 8);
        const std::int32_t quarter = 1 << (s - 1);
        for (std::int32_t g = 0; g < quarter / 8; ++g) {
            for (std::int32_t j = 0; j < 4; ++j) {
                // For stage 4 the quarter is 8 and the single group holds bins 8, 7, 6, 5. Bin 8
                // lies past the stage's own table, so it must not be looked up; it gets sine 1 and
                // cosine 0, the values at pi / 2.
                const std::int32_t bin = quarter - 4 * g - j;
                const bool inside = bin < quarter;
                m[8 * g + j] = inside ? t[8 * (bin / 4) + (bin % 4)] : 1.0f;
                m[8 * g + 4 + j] = inside ? t[8 * (bin / 4) + 4 + (bin % 4)] : 0.0f;
            }
        }
    }

    inverseLength_ = 1.0f / float(length);
    // Computes the window for the new length as well as its sum. With a Hann window and L = 1024
    // the sum is 512 and the factor 1/256, so a sine of amplitude 1 centred on a bin reads 1.
    amplitudeNormalisation_ = float(2.0 / computeWindow(0, 0.0));

    // Entry 0 is unused because stages count from 1. For L = 1024 the total is 3L for stage 1 plus
    // L for each of stages 2 to 9, 11264 units; L = 2048 adds a stage 10 of 2L and totals 13L.
    stageCosts_.assign(std::size_t(l), length);
    if (l > 1) stageCosts_[1] = 3 * length;
    for (std::int32_t s = 10; s < l; ++s) stageCosts_[s] = 2 * length;
    totalCost_ = 0;
    for (std::int32_t s = 1; s < l; ++s) totalCost_ += stageCosts_[s];
    return true;
}

// Before a length is set the choice is just stored; setLength computes the window from it later.
void FFT::setWindow(std::int32_t kind, float parameter) {
    if (kind == windowKind_ && parameter == windowParameter_) return;
    windowKind_ = kind;
    windowParameter_ = parameter;
    if (length_ > 0) updateWindow();
}

void FFT::updateWindow() {
    if (length_ == 0) return;
    amplitudeNormalisation_ = float(2.0 / computeWindow(0, 0.0));
}

// Empirical Kaiser design formula in three ranges. 60 dB gives 66.3 * 0.12438, about 8.25; below
// 13.26 dB beta is 0, which makes the window all ones.
double FFT::kaiserBeta(double a) {
    if (a >= 60.0) return (a + 6.3) * 0.12438;
    if (a >= 13.26) return 0.76609 * std::pow(a - 13.26, 0.4) + 0.09834 * (a - 13.26);
    return 0.0;
}

// The closed-form cases return a sum for the whole window and ignore the sum passed in; Kaiser has
// no such form here and accumulates onto it. A start above 0 would therefore need the matching
// partial sum from the caller.
double FFT::computeWindow(std::int32_t start, double sum) {
    // Periodic windows: M = L + 1 points of which the first L are kept, D = M - 1 = L.
    const std::int32_t n1 = length_;
    const double d = double(n1);
    switch (windowKind_) {
    case Hann: {
        const float step = float(2.0 * std::numbers::pi / d);
        for (std::int32_t n = start; n < n1; ++n) window_[n] = 0.5f - 0.5f * std::cos(float(n) * step);
        // Over one full period the cosine terms cancel, leaving half the length.
        return d * 0.5;
    }
    case Hamming: {
        const float step = float(2.0 * std::numbers::pi / d);
        for (std::int32_t n = start; n < n1; ++n)
            window_[n] = float(0.54 - 0.46 * double(std::cos(float(n) * step)));
        return d * 0.54 + 0.08;
    }
    case Kaiser: {
        const double beta = kaiserBeta(windowParameter_);
        const double norm = 1.0 / besselI0(beta);
        for (std::int32_t n = start; n < n1; ++n) {
            // Equals beta * sqrt(1 - r^2), with r running from -1 at n = 0 to 0 at the middle. The
            // window thus rises from 1 / I0(beta) to exactly the peak at n = L/2, where x = beta.
            const double x = beta * std::sqrt((d - n) * double(n)) / (d / 2.0);
            window_[n] = float(besselI0(x) * norm);
            sum += double(window_[n]);
        }
        return sum;
    }
    default:
        for (std::int32_t n = start; n < n1; ++n) window_[n] = 1.0f;
        return d;
    }
}

// ---- FFTWorkspace ---------------------------------------------------------------------------------

// Loads from one buffer and stores to the other whose addresses agree in their low 12 bits stall on
// false store-to-load dependencies, and the large passes run exactly such streams. So the second buffer
// starts half a 4 KB page away from the first, modulo 4 KB.
FFTWorkspace::FFTWorkspace(const FFT& transform)
    : otherStorage_(transform.capacity() + kPageFloats), transform_(transform),
      currentStorage_(transform.capacity() + kLineFloats) {
    own_ = current_ = lineAligned(currentStorage_.data());
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(current_);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(otherStorage_.data());
    // Solves for the shift that makes the distance 2048 modulo 4096. A distance of 512 gives (6144
    // - 512) & 4095 = 1536, and 512 + 1536 = 2048. The shift is at most 4080 bytes, 1020 floats,
    // which the kPageFloats spare elements cover.
    const std::uintptr_t shift = (2048 + 4096 - ((b - a) & 4095)) & 4095;  // bytes, a multiple of 16
    other_ = otherStorage_.data() + shift / sizeof(float);
}

FFTWorkspace::FFTWorkspace(const FFT& transform, float* scratch)
    : other_(scratch), transform_(transform), currentStorage_(transform.capacity() + kLineFloats),
      sharedScratch_(true) {
    // The scratch is borrowed and must outlive this workspace's use of it; no page offset is
    // arranged between the two buffers here.
    own_ = current_ = lineAligned(currentStorage_.data());
}

// Whether a result ends in the scratch depends on how many swaps the run made, and that varies
// with the slicing. After the copy, the swap makes the own buffer current again and the scratch
// the target of the next stage.
void FFTWorkspace::keepResultInOwnBuffer() {
    if (!sharedScratch_ || current_ == own_) return;
    std::memcpy(own_, current_, std::size_t(transform_.capacity()) * sizeof(float));
    std::swap(current_, other_);
}

void FFTWorkspace::swapBuffers() { std::swap(current_, other_); }

void FFTWorkspace::resetForward() {
    stage_ = 1;
    position_ = 0;
    stageCostDone_ = 0;
}

// log2 L is one past the last stage and means that no inverse stage has run. A completed forward
// transform leaves the cursor at the same value, so an inverse may follow it directly.
void FFTWorkspace::resetInverse() {
    stage_ = transform_.log2Length();
    position_ = 0;
    stageCostDone_ = 0;
}

// A negative offset becomes 0 without skipping samples, and the count is clipped to the length.
// Positions outside the written range keep their old contents, so a block may be loaded in several
// calls, but any zero padding has to be written by the caller.
void FFTWorkspace::loadWindowed(std::int32_t offset, const float* samples, std::int32_t count) {
    const std::int32_t length = transform_.length();
    if (offset < 0) offset = 0;
    if (count > length - offset) count = length - offset;
    const float* w = transform_.window();
    float* d = current_;
    for (std::int32_t i = 0; i < count; ++i) d[offset + i] = samples[i] * w[offset + i];
    resetForward();
}

// Runs as much of the current stage as units pays for and deducts it through the reference.
// Returns 1 when the stage completes and 0 otherwise, so callers add or subtract the result to
// move stage_ forward or back.
template <typename Pass>
std::int32_t FFTWorkspace::runStage(std::int32_t& units, Pass&& pass) {
    const std::int32_t length = transform_.length();
    const std::int32_t c = transform_.stageCost(stage_);
    const std::int32_t u = std::min(c - stageCostDone_, units);
    const std::int32_t done = stageCostDone_ + u;
    // Turns paid cost into a sample position, rounded down to the passes' groups of eight. With L
    // = 1024 and a cost of 3072, 100 units reach 33, so 32; the next 100 reach 66, so 64. Progress
    // is kept in units, so rounding loses nothing, and a fully paid stage lands exactly on the
    // length. The 64-bit product avoids overflow.
    const std::int32_t end = std::int32_t(std::int64_t(length) * done / c) & ~7;
    // A slice too small to reach the next group of eight records its cost and computes nothing
    // yet.
    if (end > position_) pass(current_, other_, position_, end);
    units -= u;
    if (done == c) {
        position_ = 0;
        stageCostDone_ = 0;
        // Swapping waits for completion, because later slices still read the same input and add to
        // the same partial output.
        swapBuffers();
        return 1;
    }
    position_ = end;
    stageCostDone_ = done;
    return 0;
}

void FFTWorkspace::runForward(std::int32_t units) {
    const FFT& t = transform_;
    const std::int32_t length = t.length();
    const std::int32_t last = t.log2Length() - 1;
    if (length == 0 || units <= 0) return;
    // Stages 1 to 3, or 1 and 2, in one sweep when this call pays for them whole (the buffers then
    // exchange once: the other buffer's stale contents are never read).
    if (stage_ == 1 && position_ == 0 && stageCostDone_ == 0 && last >= 3 && length >= 64 &&
        units >= t.stageCost(1) + t.stageCost(2) + t.stageCost(3)) {
        // One swap replaces three, so the result lands in the same buffer as stage by stage; the
        // two-stage sweeps below replace two swaps with one, so there the final buffer depends on
        // the slicing.
        fftFirstThreePasses(current_, other_, t.indexTable(), length, t.twiddles(3));
        swapBuffers();
        units -= t.stageCost(1) + t.stageCost(2) + t.stageCost(3);
        stage_ = 4;
    }
    if (stage_ == 1 && position_ == 0 && stageCostDone_ == 0 && last >= 2 && length >= 32 &&
        units >= t.stageCost(1) + t.stageCost(2)) {
        fftFirstTwoPasses(current_, other_, t.indexTable(), length);
        swapBuffers();
        units -= t.stageCost(1) + t.stageCost(2);
        stage_ = 3;
    }
    if (stage_ == 1) {
        stage_ += runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            fftFirstPass(in, out, t.indexTable(), length, b, e);
        });
    }
    if (stage_ == 2 && stage_ <= last && units > 0) {
        stage_ += runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            fftSecondPass(in, out, b, e);
        });
    }
    // The stage pairs whose blocks fit a cache-sized chunk run chunk by chunk, all pairs per chunk.
    if (stage_ >= 3 && position_ == 0 && stageCostDone_ == 0 && length > kChunk) {
        std::int32_t pairs = 0, cost = 0;
        // A pair starting at stage s produces blocks of 8 << (s - 1) values. From stage 4 the
        // pairs make blocks of 64, 256 and 1024, so three pairs (stages 4 to 9) fit; the next
        // would need 4096. Just pairs that units covers whole are counted.
        while (stage_ + 2 * pairs + 1 <= last && (8 << (stage_ + 2 * pairs - 1)) <= kChunk) {
            const std::int32_t c = t.stageCost(stage_ + 2 * pairs) + t.stageCost(stage_ + 2 * pairs + 1);
            if (units < cost + c) break;
            cost += c;
            ++pairs;
        }
        // A single pair gains nothing from chunking and is left to the loop below.
        if (pairs > 1) {
            for (std::int32_t chunk = 0; chunk < length; chunk += kChunk) {
                for (std::int32_t p = 0; p < pairs; ++p) {
                    const std::int32_t s = stage_ + 2 * p;
                    // Successive pairs bounce between the same range of the two buffers. This
                    // works because no block of these stages crosses a chunk boundary, and each
                    // chunk ends in the same buffer, so one swap for an odd pair count settles
                    // them all.
                    const float* in = (p % 2 == 0 ? current_ : other_) + chunk;
                    float* out = (p % 2 == 0 ? other_ : current_) + chunk;
                    fftTwoPasses(in, out, t.twiddles(s), t.twiddles(s + 1), t.mirroredTwiddles(s + 1), 1 << (s - 1), 0,
                                 kChunk);
                }
            }
            if (pairs % 2 == 1) swapBuffers();
            units -= cost;
            stage_ += 2 * pairs;
        }
    }
    while (units > 0 && stage_ >= 3 && stage_ <= last) {
        const std::int32_t q = 1 << (stage_ - 1);
        const float* tw = t.twiddles(stage_);
        // Merging needs an untouched stage: a partly run one has output in the other buffer and
        // must be finished by runStage.
        if (stage_ < last && position_ == 0 && stageCostDone_ == 0 &&
            units >= t.stageCost(stage_) + t.stageCost(stage_ + 1)) {
            // Two whole stages in one sweep.
            fftTwoPasses(current_, other_, tw, t.twiddles(stage_ + 1), t.mirroredTwiddles(stage_ + 1), q, 0, length);
            swapBuffers();
            units -= t.stageCost(stage_) + t.stageCost(stage_ + 1);
            stage_ += 2;
            continue;
        }
        stage_ += runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            fftPass(in, out, tw, q, b, e);
        });
    }
}

// Undoes the stages from log2 L - 1 down to 1. With enough units, L = 1024 runs 9+8, 7+6, 5+4,
// then 3 alone, then 2+1 in one sweep.
void FFTWorkspace::runInverse(std::int32_t units) {
    const FFT& t = transform_;
    const std::int32_t length = t.length();
    if (length == 0 || units <= 0) return;
    if (stage_ >= t.log2Length()) {  // ready for an inverse (or left over from a longer length)
        // A cursor above log2 L was set for a longer length, so its progress within a stage means
        // nothing now.
        if (stage_ > t.log2Length()) position_ = stageCostDone_ = 0;
        stage_ = t.log2Length() - 1;
    }
    while (units > 0 && stage_ >= 3) {
        const std::int32_t q = 1 << (stage_ - 1);
        const float* tw = t.twiddles(stage_);
        // From stage 5 up, since the sweep takes two stages and the lower one must be at least 4
        // here; stages 4 and 3 run singly.
        if (stage_ >= 5 && position_ == 0 && stageCostDone_ == 0 &&
            units >= t.stageCost(stage_) + t.stageCost(stage_ - 1)) {
            // Two whole stages in one sweep (this one and the one below).
            fftTwoPassesInverse(t, current_, other_, stage_ - 1, length);
            swapBuffers();
            units -= t.stageCost(stage_) + t.stageCost(stage_ - 1);
            stage_ -= 2;
            continue;
        }
        stage_ -= runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            ifftPass(in, out, tw, q, b, e);
        });
    }
    if (stage_ == 2 && position_ == 0 && stageCostDone_ == 0 && length >= 32 &&
        units >= t.stageCost(1) + t.stageCost(2)) {
        ifftLastTwoPasses(current_, other_, t.indexTable(), length);
        swapBuffers();
        units -= t.stageCost(1) + t.stageCost(2);
        stage_ = 1;
        return;
    }
    if (stage_ == 2 && units > 0) {
        stage_ -= runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            ifftSecondPass(in, out, b, e);
        });
    }
    // Once the samples are finished, load new data or reset the cursor before giving more units:
    // at stage 1 a further call would run this pass again on the output.
    if (stage_ == 1 && units > 0) {
        // Stage 1 stays the cursor after completion (ready for a forward transform).
        runStage(units, [&](const float* in, float* out, std::int32_t b, std::int32_t e) {
            ifftLastPass(in, out, t.indexTable(), length, b, e);
        });
    }
}

// Bins below 0 are skipped along with their pairs. Bins not covered keep what the buffer held, so
// the caller must fill or clear the rest before running the inverse.
void FFTWorkspace::loadSpectrum(std::int32_t firstBin, const float* pairs, std::int32_t count) {
    const std::int32_t half = transform_.length() / 2;
    float* d = current_;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t k = firstBin + i;
        if (k > half) break;
        if (k < 0) continue;
        d[k] = pairs[2 * i];
        // The layout stores minus the imaginary part: with L = 8, bin 1 given as (2, 3) puts 2 at
        // index 1 and -3 at index 5. Bins 0 and L/2 have no such slot; writing one would overwrite
        // index L/2 or run past index L - 1.
        if (k != 0 && k != half) d[half + k] = -pairs[2 * i + 1];
    }
    resetInverse();
}

namespace {

template <bool Add>
void inverseOutput(const float* src, float* out, std::int32_t count, float scale) {
    // The aligned path rounds count up to a multiple of four, so a count of 6 writes 8 values and
    // out needs room for them.
    if (aligned16(src) && aligned16(out)) {
        const __m128 s = _mm_set1_ps(scale);
        for (std::int32_t i = 0; i < count; i += 4) {
            __m128 v = _mm_mul_ps(_mm_load_ps(src + i), s);
            if (Add) v = _mm_add_ps(_mm_load_ps(out + i), v);
            _mm_store_ps(out + i, v);
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (Add)
            out[i] += src[i] * scale;
        else
            out[i] = src[i] * scale;
    }
}

// Expects a completed forward transform in b. Values of out past the length are left untouched.
template <bool Merge>
void magnitudes(const float* b, float* out, std::int32_t count, std::int32_t length, float g) {
    const std::int32_t half = length / 2;
    if (count > length) count = length;
    if (count <= 0) return;
    auto put = [&](std::int32_t k, float v) { out[k] = Merge ? std::max(out[k], v) : v; };
    put(0, std::fabs(b[0]) * g);
    const std::int32_t top = std::min(count, half);
    for (std::int32_t k = 1; k < top; ++k) put(k, std::sqrt(b[k] * b[k] + b[half + k] * b[half + k]) * g);
    if (count > half) put(half, std::fabs(b[half]) * g);
    // Mirrored bins copy entries already finished above, so when merging they take the merged
    // value: with L = 8, bin 5 repeats bin 3.
    for (std::int32_t k = half + 1; k < count; ++k) out[k] = out[length - k];
}

} // namespace

void FFTWorkspace::storeInverseOutput(std::int32_t offset, float* out, std::int32_t count) const {
    // The range is checked against the capacity, not the current length; a request that does not
    // fit leaves out unchanged.
    if (offset < 0 || count > transform_.capacity() - offset) return;  // outside the buffer
    inverseOutput<false>(current_ + offset, out, count, transform_.inverseLength());
}

void FFTWorkspace::addInverseOutput(std::int32_t offset, float* out, std::int32_t count) const {
    if (offset < 0 || count > transform_.capacity() - offset) return;
    inverseOutput<true>(current_ + offset, out, count, transform_.inverseLength());
}

void FFTWorkspace::storeMagnitudes(float* out, std::int32_t count) const {
    magnitudes<false>(current_, out, count, transform_.length(), transform_.amplitudeNormalisation());
}

void FFTWorkspace::mergeMagnitudes(float* out, std::int32_t count) const {
    magnitudes<true>(current_, out, count, transform_.length(), transform_.amplitudeNormalisation());
}

} // namespace dsp
