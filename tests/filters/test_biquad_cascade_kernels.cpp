// The whole-cascade kernels against running the scalar section kernel section after section: output
// and states must agree bit for bit, for every section count, with steady and switching coefficient
// runs, odd block lengths, state carried over blocks and every denormal mode of the SSE unit.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/BiquadCascadeKernels.h"
#include "dsp/KernelTable.h"
#include "dsp/BiquadRunKernels.h"

using namespace dsp;

namespace {

constexpr int kMaxSections = 8;

// Stable random section: poles r e^{+-j theta}, numerator anywhere in a modest range.
void randomSection(std::mt19937& rng, BiquadCoefficients& c) {
    std::uniform_real_distribution<double> u(0, 1);
    const double r = 0.3 + 0.6999 * u(rng);
    const double theta = std::numbers::pi * u(rng);
    c.b0 = 4 * u(rng) - 2;
    c.b1 = 4 * u(rng) - 2;
    c.b2 = 4 * u(rng) - 2;
    c.a1 = -2 * r * std::cos(theta);
    c.a2 = r * r;
}

struct Runs {
    std::vector<std::uint32_t> lengths;
    std::vector<BiquadCoefficients> sets;  // sections per run
    std::int64_t total = 0;
};

// steady: one run covering `frames`; otherwise runs of random length (zero-length ones included),
// each with fresh sets for every section.
Runs makeRuns(std::mt19937& rng, int sections, std::int64_t frames, bool steady) {
    Runs r;
    const int stride = sections;
    std::uniform_int_distribution<int> len(0, 9);
    while (r.total < frames) {
        std::uint32_t n = steady ? std::uint32_t(frames) : std::uint32_t(len(rng));
        n = std::uint32_t(std::min<std::int64_t>(n, frames - r.total));
        r.lengths.push_back(n);
        r.total += n;
        r.sets.resize(r.sets.size() + stride);
        for (int k = 0; k < sections; ++k) randomSection(rng, r.sets[r.sets.size() - stride + k]);
    }
    return r;
}

void referenceRun(const float* in, float* out, double* states, int sections, const Runs& r) {
    for (int k = 0; k < sections; ++k)
        biquadRunScalar(k == 0 ? in : out, out, states + 4 * k, flatCoefficients(r.sets.data() + k),
                        kBiquadCoefficients * sections, r.lengths.data(), std::int32_t(r.lengths.size()));
}

enum Signal { Noise, Tiny, Loud };

// Noise, a signal with denormal and near-denormal floats (so that the states pass through the
// denormal range), or full-scale noise ending in silence.
std::vector<float> makeSignal(std::mt19937& rng, std::size_t n, Signal kind) {
    std::vector<float> v(n + 8);
    std::uniform_real_distribution<float> u(-1, 1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        switch (kind) {
        case Noise: v[i] = u(rng); break;
        case Tiny: v[i] = i % 7 == 0 ? u(rng) * 1e-39f : (i % 5 == 0 ? u(rng) * 1e-30f : 0.0f); break;
        case Loud: v[i] = i < n / 3 ? u(rng) * 30000.0f : 0.0f; break;
        }
    }
    return v;
}

// With anyNan set, two NaNs count as equal whatever their sign and payload: which NaN survives an
// operation between two of them depends on the operand order the compiler picked.
::testing::AssertionResult sameBits(const float* a, const float* b, std::size_t n, const char* what,
                                    bool anyNan = false) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]) &&
            !(anyNan && std::isnan(a[i]) && std::isnan(b[i])))
            return ::testing::AssertionFailure() << what << " differs at " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameBits(const double* a, const double* b, std::size_t n, const char* what,
                                    bool anyNan = false) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]) &&
            !(anyNan && std::isnan(a[i]) && std::isnan(b[i])))
            return ::testing::AssertionFailure() << what << " differs at " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

class CsrScope {
public:
    explicit CsrScope(unsigned csr) : saved(_mm_getcsr()) { _mm_setcsr(csr); }
    ~CsrScope() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

constexpr unsigned kCsrModes[] = {0x1F80u /* default */, 0x9F80u /* flush to zero */,
                                  0x1FC0u /* denormals are zero */, 0x9FC0u /* both, as the block entry sets */};

struct Case {
    int sections;
    bool stereo, steady;
    unsigned csr;
    Signal signal;
};

// Runs a few consecutive blocks of random length through both paths and compares after each one.
void checkCase(const Case& c, std::uint32_t seed) {
    SCOPED_TRACE(::testing::Message() << "sections " << c.sections << (c.stereo ? " stereo" : " mono")
                                      << (c.steady ? " steady" : " switching") << " csr " << std::hex << c.csr
                                      << std::dec << " signal " << int(c.signal) << " seed " << seed);
    std::mt19937 rng(seed);
    const CsrScope csr(c.csr);
    double refState[2][4 * kMaxSections] = {}, newState[2][4 * kMaxSections] = {};
    std::uniform_int_distribution<int> frames(1, 300);
    for (int block = 0; block < 4; ++block) {
        // The first block may be shorter than the wavefront; the others are random.
        const std::int64_t n = block == 0 ? 1 + int(seed % 9) : frames(rng);
        const Runs runs = makeRuns(rng, c.sections, n, c.steady);
        const int channels = c.stereo ? 2 : 1;
        std::vector<float> in[2], ref[2], out[2];
        for (int ch = 0; ch < channels; ++ch) {
            in[ch] = makeSignal(rng, std::size_t(n), c.signal);
            ref[ch].assign(in[ch].size(), -7.0f);
            out[ch].assign(in[ch].size(), -7.0f);
            referenceRun(in[ch].data() + 1, ref[ch].data() + 1, refState[ch], c.sections, runs);
        }
        const auto runCount = std::int32_t(runs.lengths.size());
        // Buffers start one float past the vector's start: no alignment is assumed.
        if (c.stereo)
            biquadCascadeRunStereo(in[0].data() + 1, in[1].data() + 1, out[0].data() + 1, out[1].data() + 1,
                                   newState[0], newState[1], c.sections, runs.sets.data(), c.sections,
                                   runs.lengths.data(), runCount);
        else
            biquadCascadeRun(in[0].data() + 1, out[0].data() + 1, newState[0], c.sections, runs.sets.data(),
                             c.sections, runs.lengths.data(), runCount);
        for (int ch = 0; ch < channels; ++ch) {
            // Whole buffers: exactly the block's samples are written.
            ASSERT_TRUE(sameBits(ref[ch].data(), out[ch].data(), out[ch].size(), "output"));
            ASSERT_TRUE(sameBits(refState[ch], newState[ch], 4 * kMaxSections, "state"));
        }
    }
}

TEST(BiquadCascadeKernels, EqualSectionAfterSectionRunsBitForBit) {
    std::uint32_t seed = 1;
    for (int sections = 1; sections <= kMaxSections; ++sections)
        for (bool stereo : {false, true})
            for (bool steady : {true, false})
                for (unsigned csr : kCsrModes)
                    for (Signal signal : {Noise, Tiny, Loud}) checkCase({sections, stereo, steady, csr, signal}, seed++);
}

TEST(BiquadCascadeKernels, InPlaceAndSetsChangingEverySample) {
    std::mt19937 rng(77);
    for (int sections = 2; sections <= kMaxSections; ++sections) {
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "sections " << sections << (stereo ? " stereo" : " mono"));
            const std::int64_t n = 256;
            Runs runs;
            for (std::int64_t i = 0; i < n; ++i) {
                runs.lengths.push_back(1);
                runs.sets.resize(runs.sets.size() + sections);
                for (int k = 0; k < sections; ++k) randomSection(rng, runs.sets[runs.sets.size() - sections + k]);
            }
            runs.total = n;
            double refState[2][4 * kMaxSections], newState[2][4 * kMaxSections];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4 * kMaxSections; ++i) refState[ch][i] = newState[ch][i] = 0.01 * (i + ch);
            std::vector<float> ref[2], buf[2];
            for (int ch = 0; ch < 2; ++ch) {
                buf[ch] = makeSignal(rng, n, Noise);
                ref[ch].assign(buf[ch].size(), 0.0f);
                referenceRun(buf[ch].data(), ref[ch].data(), refState[ch], sections, runs);
                std::copy(buf[ch].begin() + n, buf[ch].end(), ref[ch].begin() + n);
            }
            if (stereo)
                biquadCascadeRunStereo(buf[0].data(), buf[1].data(), buf[0].data(), buf[1].data(), newState[0],
                                       newState[1], sections, runs.sets.data(), sections, runs.lengths.data(),
                                       std::int32_t(n));
            else
                biquadCascadeRun(buf[0].data(), buf[0].data(), newState[0], sections, runs.sets.data(),
                                 sections, runs.lengths.data(), std::int32_t(n));
            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
                ASSERT_TRUE(sameBits(ref[ch].data(), buf[ch].data(), buf[ch].size(), "output"));
                ASSERT_TRUE(sameBits(refState[ch], newState[ch], 4 * kMaxSections, "state"));
            }
        }
    }
}

TEST(BiquadCascadeKernels, NonFiniteInputFollowsTheReference) {
    std::mt19937 rng(5);
    for (bool stereo : {false, true}) {
        const int sections = 5;
        const Runs runs = makeRuns(rng, sections, 64, false);
        std::vector<float> in[2], ref[2], out[2];
        double refState[2][4 * kMaxSections] = {}, newState[2][4 * kMaxSections] = {};
        for (int ch = 0; ch < 2; ++ch) {
            // Finite samples up to the infinity agree bit for bit; from there on both give NaNs.
            in[ch] = makeSignal(rng, 64, Noise);
            in[ch][10 + ch] = std::numeric_limits<float>::infinity();
            in[ch][30] = std::numeric_limits<float>::quiet_NaN();
            ref[ch].assign(in[ch].size(), 0.0f);
            out[ch].assign(in[ch].size(), 0.0f);
            referenceRun(in[ch].data(), ref[ch].data(), refState[ch], sections, runs);
        }
        const auto runCount = std::int32_t(runs.lengths.size());
        if (stereo)
            biquadCascadeRunStereo(in[0].data(), in[1].data(), out[0].data(), out[1].data(), newState[0],
                                   newState[1], sections, runs.sets.data(), sections, runs.lengths.data(),
                                   runCount);
        else
            biquadCascadeRun(in[0].data(), out[0].data(), newState[0], sections, runs.sets.data(), sections,
                             runs.lengths.data(), runCount);
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            EXPECT_TRUE(sameBits(ref[ch].data(), out[ch].data(), out[ch].size(), "output", true));
            EXPECT_TRUE(sameBits(refState[ch], newState[ch], 4 * kMaxSections, "state", true));
        }
    }
}

TEST(BiquadCascadeKernels, SectionCountOutsideTheRangeLeavesEverythingAlone) {
    const std::uint32_t lengths[1] = {8};
    const BiquadCoefficients sets[9] = {{1, 0.5, 0.25, 0.1, 0.05}};
    float in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    double states[4 * 9] = {};
    for (int sections : {0, -1, 9}) {
        biquadCascadeRun(in, out, states, sections, sets, 1, lengths, 1);
        biquadCascadeRunStereo(in, in, out, out, states, states, sections, sets, 1, lengths, 1);
        for (float v : out) EXPECT_EQ(v, 0.0f);
        for (double v : states) EXPECT_EQ(v, 0.0);
    }
}

// The chain (several filters in a row, each storing its own output) on every register width:
// every tap, the output and the states equal the sections run one after another.
TEST(BiquadCascadeKernels, ChainEqualsSectionAfterSectionOnEveryWidth) {
    constexpr int kChain = kChainSections512;
    std::mt19937 rng(2024);
    for (int width : {128, 256, 512}) {
        const KernelTable& kernel = kernelTableFor(width);
        if (kernel.bits != width) continue;  // not on this CPU
        const int maxSections = kernel.chainMaxSections;
        for (int sections = 1; sections <= maxSections; ++sections)
            for (unsigned csr : {0x1F80u, 0x9FC0u})
                for (Signal signal : {Noise, Tiny, Loud})
                    for (std::int64_t n : {1, 2, 3, 5, 8, 30, 31, 32, 33, 46, 47, 64, 257}) {
                        SCOPED_TRACE(::testing::Message() << "width " << width << " sections "
                                                          << sections << " frames " << n << " signal "
                                                          << int(signal) << " csr " << std::hex << csr);
                        const CsrScope scope(csr);
                        std::vector<BiquadCoefficients> sets(sections);
                        for (int k = 0; k < sections; ++k) randomSection(rng, sets[k]);
                        double refState[2][4 * kChain], newState[2][4 * kChain];
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < 4 * kChain; ++i)
                                refState[ch][i] = newState[ch][i] = i < 4 * sections ? 0.003 * (i + 3 * ch) : 0.0;
                        // A tap behind about every third section, as filters of one to three sections give,
                        // or in every other case none but the last (filters whose outputs only the next reads).
                        std::vector<bool> tapped(sections);
                        const bool lastOnly = rng() % 2 == 0;
                        for (int k = 0; k + 1 < sections; ++k) tapped[k] = !lastOnly && rng() % 3 == 0;
                        std::vector<float> in[2], ref[2][kChain], got[2][kChain];
                        float* taps[2][kChain] = {};
                        for (int ch = 0; ch < 2; ++ch) {
                            in[ch] = makeSignal(rng, std::size_t(n), signal);
                            const std::uint32_t len[1] = {std::uint32_t(n)};
                            for (int k = 0; k < sections; ++k) {
                                ref[ch][k].assign(in[ch].size(), -7.0f);
                                got[ch][k].assign(in[ch].size(), -7.0f);
                                biquadRunScalar(k == 0 ? in[ch].data() : ref[ch][k - 1].data(), ref[ch][k].data(),
                                                refState[ch] + 4 * k, flatCoefficients(&sets[k]), 5, len, 1);
                                if (k + 1 == sections || tapped[k]) taps[ch][k] = got[ch][k].data();
                            }
                        }
                        // Each section's coefficients and states apart, as filters keep them.
                        const BiquadCoefficients* setOf[kChain];
                        double* stateOf[2][kChain];
                        for (int k = 0; k < sections; ++k) {
                            setOf[k] = &sets[k];
                            for (int ch = 0; ch < 2; ++ch) stateOf[ch][k] = newState[ch] + 4 * k;
                        }
                        kernel.chainStereo(in[0].data(), in[1].data(), taps[0][sections - 1],
                                           taps[1][sections - 1], stateOf[0], stateOf[1], sections, setOf,
                                           std::uint32_t(n), taps[0], taps[1]);
                        for (int ch = 0; ch < 2; ++ch) {
                            for (int k = 0; k < sections; ++k) {
                                if (!taps[ch][k]) continue;
                                ASSERT_TRUE(sameBits(ref[ch][k].data(), got[ch][k].data(), got[ch][k].size(),
                                                     k + 1 == sections ? "output" : "tap"));
                            }
                            ASSERT_TRUE(sameBits(refState[ch], newState[ch], 4 * kChain, "state"));
                        }
                    }
    }
}

} // namespace
