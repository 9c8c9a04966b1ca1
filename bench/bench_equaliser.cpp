// Equaliser figures: band filter cost per sample, EQ Match fit time, band fidelity on the full grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "dsp/wave/Environment.h"
#include "dsp/wave/Producer.h"
#include "equaliser/EQFilter.h"
#include "equaliser/EQMatchEngine.h"
#include "tests/equaliser/band_fidelity.h"

using namespace dsp;
using namespace equaliser;

namespace {

// Nanoseconds per sample of one Bell band at 48 kHz in 256-sample blocks; with `ramping` its
// frequency glides between 200 Hz and 5 kHz without ever settling.
double bandCost(int slope, bool ramping) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    wave::Input input(&env);
    EQFilter band(&env);
    band.setInput(&input);
    band.shape = AnalogFilterPrototype::Bell;
    band.slope = EQFilter::Slope(slope);
    band.getGainSource().jump(6.0f);
    band.getQSource().jump(2.0f);
    std::vector<float> noise(256);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (float& x : noise) x = d(rng);
    int block = 0;
    auto run = [&] {
        if (ramping && block % 40 == 0)
            band.getFrequencySource().setTarget(block % 80 == 0 ? 12.29f : 7.64f, 200.0f);
        ++block;
        env.beginBlock();
        input.setSource(noise.data(), 256);
        bench::keep(*band.getOutputData(256, 0));
        env.advance(256, 0);
    };
    for (int i = 0; i < 50; ++i) run();
    return bench::secondsPerCall(run, 2000) / 256.0 * 1e9;
}

} // namespace

BENCHMARK_FIGURES("EQFilter: one Bell band, ns per sample at 48 kHz (256-sample blocks)") {
    static const char* names[] = {"6", "12", "18", "24", "30", "36", "48", "72", "96"};
    std::printf("  %-10s %10s %10s\n", "dB/oct", "steady", "ramping");
    for (int slope = 0; slope < 9; ++slope)
        std::printf("  %-10s %10.2f %10.2f\n", names[slope], bandCost(slope, false), bandCost(slope, true));
}

BENCHMARK_FIGURES("EQ Match: one fit of 24 bands on a 1000-point curve") {
    EQMatchEngine engine;
    engine.lowerFrequencyLimit = 10.0f;
    engine.upperFrequencyLimit = 30000.0f;
    const int n = 1000;
    std::vector<float> curve(n);
    const double lo = engine.lowerAxis.get(), hi = engine.upperAxis.get();
    for (int k = 0; k < n; ++k) {
        const double x = lo + k * (hi - lo) / (n - 1);
        curve[k] = float(6.0 * std::sin(2.1 * x) + 3.0 * std::sin(5.3 * x + 1.0) + 2.0 * std::cos(11.7 * x));
    }
    int bands = 0;
    const double s = bench::secondsPerCall(
        [&] {
            engine.setTargetCurve(curve.data(), n, 48000.0f);
            engine.fitBands();
            bands = engine.getBandCount();
        },
        1, 3);
    std::printf("  %d bands placed, %.1f ms per fit (goal <= 200 ms)\n", bands, s * 1e3);
}

// The full fidelity grid: every shape and slope, 31 centres, 14 gains, 7 Q values, three rates,
// 2000 points each. Counts the bands the screen redesigned and the worst excursion left.
BENCHMARK_FIGURES("EQ band fidelity: full grid, excursion beyond the band's range") {
    const eqtest::FidelityGrid grid = eqtest::fullFidelityGrid();
    std::vector<eqtest::FidelityProbe> probes;
    for (double rate : grid.rates) probes.emplace_back(rate, grid.points);
    long cases = 0, redesigned = 0, outsideBefore = 0, outside = 0;
    double worst = 0, worstBefore = 0;
    eqtest::BandCase worstCase{};
    AnalogFilterPrototype p;
    eqtest::forEachBand(grid, [&](const eqtest::BandCase& c) {
        eqtest::FidelityProbe* probe = &eqtest::probeFor(probes, c.rate);
        BiquadCoefficients sets[8];
        bool robust = false;
        const float wet = eqtest::designCase(c, p, sets, &robust);
        BiquadCoefficients matched[8];
        std::fill(matched, matched + 8, kBiquadPassThrough);
        designMatchedSections(p, matched);
        const double before = probe->excursion(p, matched, wet, c.db).db;
        const double after = robust ? probe->excursion(p, sets, wet, c.db).db : before;
        ++cases;
        redesigned += robust;
        outsideBefore += before > 0.5;
        outside += after > 0.5;
        worstBefore = std::max(worstBefore, before);
        if (after > worst) {
            worst = after;
            worstCase = c;
        }
    });
    std::printf("  %ld bands; the screen redesigned %ld\n", cases, redesigned);
    std::printf("  matched sets alone: %ld bands more than 0.5 dB outside, worst %.2f dB\n", outsideBefore, worstBefore);
    std::printf("  screened design:    %ld bands more than 0.5 dB outside, worst %.3f dB (shape %d, slope %d, %g dB, Q %g, "
                "%g Hz, %g Hz rate)\n",
                outside, worst, int(worstCase.shape), worstCase.slope, worstCase.db, worstCase.q, worstCase.hz,
                worstCase.rate);
}

// The accuracy sweep on the full grid (centres up to 30 kHz): how far the band's design lies from
// the analog band against the matched fit alone, and how far it leaves the band's range, for the
// design as it is and for the screen that replaced every band failing it with the bilinear one. The
// bands left outside by more than 0.5 dB are split into those whose matched fit leaves the range as
// far (no design tried stays inside; the bilinear one lies farther from the analog band) and the rest.
BENCHMARK_FIGURES("EQ band accuracy: full grid, the band's design against the matched fit alone") {
    const eqtest::FidelityGrid grid = eqtest::fullAccuracyGrid();
    std::vector<eqtest::FidelityProbe> probes;
    for (double rate : grid.rates) probes.emplace_back(rate, grid.points);
    struct Tally {
        long farther[3] = {}; // more than 0.1, 1 and 3 dB farther than the matched fit
        long outside = 0;     // more than 0.5 dB outside the band's range
        long kept = 0;        // of those, matched fits left as far outside, the bilinear design farther
        bool listOthers = false;
        int listed = 0;
        double worstFarther = 0, worstOutside = 0;
        eqtest::BandCase fartherCase{}, outsideCase{};
        void add(const eqtest::BandCase& c, const eqtest::FidelityProbe::Standing& s,
                 const eqtest::FidelityProbe::Standing& matched, const eqtest::FidelityProbe::Standing& bilinear) {
            const double more = s.distance.db - matched.distance.db;
            farther[0] += more > 0.1;
            farther[1] += more > 1;
            farther[2] += more > 3;
            outside += s.outside.db > 0.5;
            const bool own = s.outside.db <= matched.outside.db + 0.01 && bilinear.distance.db > s.distance.db;
            kept += s.outside.db > 0.5 && own;
            if (listOthers && s.outside.db > 0.5 && !own && listed++ < 10)
                std::printf("    outside, not the matched fit's own: shape %d, slope %d, %g dB, Q %g, %g Hz, %g Hz rate: "
                            "%.2f dB outside, %.2f dB from the analog band (matched fit %.2f / %.2f dB, bilinear %.2f dB)\n",
                            int(c.shape), c.slope, c.db, c.q, c.hz, c.rate, s.outside.db, s.distance.db,
                            matched.outside.db, matched.distance.db, bilinear.distance.db);
            if (more > worstFarther) {
                worstFarther = more;
                fartherCase = c;
            }
            if (s.outside.db > worstOutside) {
                worstOutside = s.outside.db;
                outsideCase = c;
            }
        }
        void print(const char* name) const {
            std::printf("  %-26s farther than matched by >0.1 dB: %6ld, >1 dB: %5ld, >3 dB: %5ld; worst %.2f dB "
                        "(shape %d, slope %d, %g dB, Q %g, %g Hz, %g Hz rate)\n",
                        name, farther[0], farther[1], farther[2], worstFarther, int(fartherCase.shape), fartherCase.slope,
                        fartherCase.db, fartherCase.q, fartherCase.hz, fartherCase.rate);
            std::printf("  %-26s outside by >0.5 dB: %6ld; worst %.3f dB (shape %d, slope %d, %g dB, Q %g, %g Hz, %g Hz rate)\n",
                        "", outside, worstOutside, int(outsideCase.shape), outsideCase.slope, outsideCase.db,
                        outsideCase.q, outsideCase.hz, outsideCase.rate);
            if (listOthers)
                std::printf("  %-26s of them the matched fit's own, the bilinear design farther: %ld\n", "", kept);
        }
    };
    Tally matchedAlone, replacing, chosen;
    chosen.listOthers = true;
    long cases = 0, failed = 0, redesigned = 0;
    AnalogFilterPrototype p;
    eqtest::forEachBand(grid, [&](const eqtest::BandCase& c) {
        eqtest::FidelityProbe* probe = &eqtest::probeFor(probes, c.rate);
        BiquadCoefficients sets[8], matched[8], old[8];
        bool robust = false;
        const float wet = eqtest::designCase(c, p, sets, &robust);
        std::fill(matched, matched + 8, kBiquadPassThrough);
        std::uint32_t suspects = 0;
        designMatchedSections(p, matched, &suspects);
        std::copy(matched, matched + 8, old);
        const bool faithful = isFaithfulBand(p, matched, suspects);
        if (!faithful) designBilinearBiquads(p, old);
        const eqtest::FidelityProbe::Standing m = probe->measure(p, matched, wet, c.db);
        const eqtest::FidelityProbe::Standing s = robust ? probe->measure(p, sets, wet, c.db) : m;
        const eqtest::FidelityProbe::Standing o = faithful ? m : probe->measure(p, old, wet, c.db);
        // The bilinear design alone (only where it tells anything: a band outside its range).
        eqtest::FidelityProbe::Standing b = o;
        if (faithful && s.outside.db > 0.5) {
            designBilinearBiquads(p, old);
            b = probe->measure(p, old, wet, c.db);
        }
        ++cases;
        failed += !faithful;
        redesigned += robust;
        matchedAlone.add(c, m, m, b);
        replacing.add(c, o, m, b);
        chosen.add(c, s, m, b);
    });
    std::printf("  %ld bands; %ld fail the screen, %ld of them are redesigned (the bilinear design or refitted matched "
                "sections)\n",
                cases, failed, redesigned);
    matchedAlone.print("matched fit alone:");
    replacing.print("replacing every failure:");
    chosen.print("the design as it is:");
}
