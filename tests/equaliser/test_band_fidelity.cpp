// Designed bands against their own range: a band never boosts or cuts more than its analog band
// does, whatever its slope, gain, Q, centre and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "band_fidelity.h"
#include "eqfilter_harness.h"
#include "orvella_processor_harness.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;

// Every shape and slope over the reduced grid (the bench runs the full one): no band leaves its
// range by more than 0.5 dB, unless its matched fit alone leaves it as far and the bilinear design
// lies farther from the analog band (no design tried stays inside); Bells within 1.5 dB of unity
// (whose matched fits may dip far below the band) never. The bands the screen leaves alone keep the
// matched sets bit for bit, and the matched design of every band hashes to the value recorded (one
// for both platforms: the design takes its tangents from no runtime library).
TEST(BandFidelity, DenseGridStaysInsideTheBandsRange) {
    constexpr std::uint64_t kRecorded = 0x5b933b07d5830f3cull;
    const eqtest::FidelityGrid grid = eqtest::reducedFidelityGrid();
    std::vector<eqtest::FidelityProbe> probes;
    for (double rate : grid.rates) probes.emplace_back(rate, grid.points);
    long cases = 0, redesigned = 0, outside = 0, kept = 0, changed = 0;
    double worst = 0, worstKept = 0;
    std::uint64_t h = 1469598103934665603ull;
    AnalogFilterPrototype p;
    eqtest::forEachBand(grid, [&](const eqtest::BandCase& c) {
        BiquadCoefficients sets[8], matched[8];
        bool robust = false;
        const float wet = eqtest::designCase(c, p, sets, &robust);
        std::fill(matched, matched + 8, kBiquadPassThrough);
        designMatchedSections(p, matched);
        h = filtertest::foldHash(h, filtertest::hashSets(matched, p.getSectionCount()));
        ++cases;
        if (robust)
            ++redesigned;
        else if (std::memcmp(sets, matched, sizeof(BiquadCoefficients) * std::size_t(p.getSectionCount())) != 0)
            ++changed;
        eqtest::FidelityProbe* probe = &eqtest::probeFor(probes, c.rate);
        const eqtest::FidelityProbe::Standing s = probe->measure(p, sets, wet, c.db);
        if (!(s.outside.db > 0.5)) {
            worst = std::max(worst, s.outside.db);
            return;
        }
        const bool nearUnity = c.shape == Shape::Bell && std::fabs(c.db) <= 1.5f;
        BiquadCoefficients other[8];
        std::fill(other, other + 8, kBiquadPassThrough);
        designMatchedSections(p, other);
        const double matchedOutside = probe->measure(p, other, wet, c.db).outside.db;
        std::fill(other, other + 8, kBiquadPassThrough);
        designBilinearBiquads(p, other);
        const double bilinearDistance = probe->measure(p, other, wet, c.db).distance.db;
        if (!nearUnity && s.outside.db <= matchedOutside + 0.01 && bilinearDistance > s.distance.db) {
            ++kept;
            worstKept = std::max(worstKept, s.outside.db);
            return;
        }
        worst = std::max(worst, s.outside.db);
        ++outside;
        ADD_FAILURE() << "shape " << c.shape << " slope " << c.slope << " " << c.db << " dB Q " << c.q << " at " << c.hz
                      << " Hz, rate " << c.rate << ": " << s.outside.db << " dB outside at " << s.outside.hz
                      << " Hz (matched fit " << matchedOutside << " dB); " << s.distance.db
                      << " dB from the analog band (bilinear " << bilinearDistance << " dB)";
    });
    std::printf("%ld bands, %ld redesigned by the screen, %ld outside; worst excursion %.3f dB; %ld left outside as "
                "far as their matched fits, the bilinear design farther (worst %.3f dB)\n",
                cases, redesigned, outside, worst, kept, worstKept);
    std::printf("hash of the matched design %016llx\n", static_cast<unsigned long long>(h));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(h, kRecorded);
}

// Every shape and slope, centres up to 30 kHz, gains, Q values and three rates (the coarse grid;
// the bench runs the full one): the design the band gets is never more than 0.1 dB farther from the
// analog band than the matched fit alone would be, and leaves the band's range by no more than
// 0.5 dB unless the matched fit alone leaves it as far and the bilinear design lies farther from the
// analog band (then the closer one stays).
TEST(BandFidelity, ChosenDesignIsNoFartherFromTheAnalogBandThanTheMatchedFit) {
    const eqtest::FidelityGrid grid = eqtest::coarseAccuracyGrid();
    std::vector<eqtest::FidelityProbe> probes;
    for (double rate : grid.rates) probes.emplace_back(rate, grid.points);
    long cases = 0, redesigned = 0, farther = 0, outside = 0, kept = 0;
    double worstFarther = 0, worstOutside = 0, worstKept = 0;
    AnalogFilterPrototype p;
    eqtest::forEachBand(grid, [&](const eqtest::BandCase& c) {
        eqtest::FidelityProbe* probe = &eqtest::probeFor(probes, c.rate);
        const eqtest::Comparison r = eqtest::compareWithMatched(c, p, *probe);
        ++cases;
        redesigned += r.robust;
        const double more = r.chosen.distance.db - r.matched.distance.db;
        worstFarther = std::max(worstFarther, more);
        const bool isFarther = more > 0.1;
        bool isOutside = r.chosen.outside.db > 0.5;
        if (isOutside && r.chosen.outside.db <= r.matched.outside.db + 0.01 &&
            r.bilinear.distance.db > r.chosen.distance.db) {
            ++kept;
            worstKept = std::max(worstKept, r.chosen.outside.db);
            isOutside = false;
        }
        if (isOutside) worstOutside = std::max(worstOutside, r.chosen.outside.db);
        farther += isFarther;
        outside += isOutside;
        if (isFarther || isOutside)
            ADD_FAILURE() << "shape " << c.shape << " slope " << c.slope << " " << c.db << " dB Q " << c.q << " at "
                          << c.hz << " Hz, rate " << c.rate << ": " << r.chosen.distance.db << " dB from the analog band at "
                          << r.chosen.distance.hz << " Hz (matched fit " << r.matched.distance.db << " dB at "
                          << r.matched.distance.hz << " Hz, bilinear " << r.bilinear.distance.db << " dB), "
                          << r.chosen.outside.db << " dB outside at " << r.chosen.outside.hz << " Hz (matched fit "
                          << r.matched.outside.db << " dB)";
    });
    std::printf("%ld bands, %ld redesigned; %ld farther than the matched fit by over 0.1 dB (worst %.3f dB), %ld outside "
                "by over 0.5 dB (worst %.3f dB); %ld left outside as far as their matched fits, the bilinear design "
                "farther (worst %.3f dB outside)\n",
                cases, redesigned, farther, worstFarther, outside, worstOutside, kept, worstKept);
}

// Steep bands centred near or above 20 kHz whose matched fits leave their range in the top octave:
// wide Bells overshoot their gain by up to 1 dB at 20 kHz (and lie 2 dB from the analog band
// below), narrow ones by up to 1.5 dB (10 to 14 dB from the analog band), Notches and a High Cut
// above 20 kHz rise by up to 1.1 dB between the points the screen checks. Their designs stay
// within 0.5 dB of the range, no farther from the analog band than the matched fit.
TEST(BandFidelity, SteepBandsCentredNearTheTopStayInTheirRange) {
    const eqtest::BandCase cases[] = {
        {Shape::Bell, 8, 18, 1, 23000, 44100},     {Shape::Bell, 8, -18, 1, 23000, 44100},
        {Shape::Bell, 7, 18, 1, 24036.8, 44100},   {Shape::Bell, 7, -18, 1, 19000, 44100},
        {Shape::Bell, 6, -18, 1, 24036.8, 48000},  {Shape::Notch, 5, 0, 4, 23000, 44100},
        {Shape::Notch, 8, 0, 8, 21000, 44100},     {Shape::Notch, 3, 0, 4, 24036.8, 48000},
        {Shape::HighCut, 8, 0, 1, 21000, 44100},   {Shape::Bell, 8, 18, 8, 19258.9, 44100},
        {Shape::Bell, 7, -18, 8, 19258.9, 44100},  {Shape::Bell, 8, -18, 40, 19000, 48000},
        // A narrow one whose skirt only the screen's steps in widths catch, and two whose refits
        // hold only with the band below the part judged in view.
        {Shape::Bell, 7, 18, 16, 15430.702054414076, 48000}, {Shape::Bell, 8, -18, 8, 21000, 48000},
        {Shape::Bell, 8, 18, 0.1f, 1682.4175462116102, 48000},
    };
    AnalogFilterPrototype p;
    for (const eqtest::BandCase& c : cases) {
        eqtest::FidelityProbe probe(c.rate, 1000);
        const eqtest::Comparison r = eqtest::compareWithMatched(c, p, probe);
        std::printf("shape %d slope %d, %g dB, Q %g, %g Hz at %g Hz: %.2f dB outside at %.0f Hz (matched fit %.2f dB), "
                    "%.2f dB from the analog band (matched fit %.2f dB)\n",
                    int(c.shape), c.slope, c.db, c.q, c.hz, c.rate, r.chosen.outside.db, r.chosen.outside.hz,
                    r.matched.outside.db, r.chosen.distance.db, r.matched.distance.db);
        EXPECT_LE(r.chosen.outside.db, 0.5) << "shape " << c.shape << " at " << c.hz << " Hz, rate " << c.rate;
        EXPECT_LE(r.chosen.distance.db, r.matched.distance.db + 0.1) << "shape " << c.shape << " at " << c.hz << " Hz";
    }
}

// A steep small-gain Bell cuts what it was asked to: 49.1 Hz through a 96 dB/oct Bell of -0.1 dB,
// Q 8, at 50 Hz and 44.1 kHz comes out within 0.2 dB of the analog band (12 s, the last 4 measured).
TEST(BandFidelity, SteepSmallGainBellPassesANearbyTone) {
    const float fs = 44100.0f;
    const double hz = 49.1;
    eqtest::Band band(fs);
    band.set(Shape::Bell, EQFilter::Slope96, 50.0, -0.1f, 8.0f);
    std::vector<float> in(std::size_t(12 * fs));
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / fs));
    const std::vector<float> out = band.render(in);
    double pin = 0, pout = 0;
    for (std::size_t i = std::size_t(8 * fs); i < in.size(); ++i) {
        pin += double(in[i]) * in[i];
        pout += double(out[i]) * out[i];
    }
    const double got = 10 * std::log10(pout / pin);
    AnalogFilterPrototype proto;
    designBandPrototype(Shape::Bell, EQFilter::Slope96, -0.1f, 8.0f, 2 * std::numbers::pi * 50.0 / fs, proto);
    const double analog = 10 * std::log10(proto.getMagnitude(2 * std::numbers::pi * hz / fs));
    std::printf("49.1 Hz: %.3f dB (analog band %.3f dB)\n", got, analog);
    EXPECT_NEAR(analog, -0.1, 0.05);
    EXPECT_NEAR(got, analog, 0.2);
}

// The processor's modes use the same design: through Zero Latency and Natural Phase the tone comes
// out at the analog band's level as well (6 s, the last 2 measured).
TEST(BandFidelity, SteepSmallGainBellInTheProcessorModes) {
    const int n = 6 * 44100, from = 4 * 44100;
    const double expected = ptest::prototypeDb(0, EQFilter::Slope96, -0.1f, 8.0f, 50.0, 49.1);
    for (float mode : {0.0f, 1.0f}) {
        auto p = ptest::make();
        p->globals.processingMode.setValue(mode, 0);
        ptest::setBand(*p, 0, 0, 50.0, -0.1f, 8.0f, EQFilter::Slope96);
        const std::vector<float> in = ptest::sine(49.1, n);
        std::vector<float> l, r;
        ptest::render(*p, in, in, l, r);
        const double got = ptest::toDb(ptest::amplitude(l, 49.1, from, n - from) / ptest::amplitude(in, 49.1, from, n - from));
        EXPECT_NEAR(got, expected, 0.2) << "mode " << mode;
    }
}

} // namespace
