// The band filter allocates nothing while it processes: ramps, redesigns and structure changes
// all run on storage sized at construction.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "eqfilter_harness.h"

#include "tests/support/CountingAllocator.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;

TEST(EQFilterAllocation, ProcessingAllocatesNothing) {
    {
        // Checks first that the counter sees heap use; if it did not, the zero difference expected
        // at the end would pass without proving anything.
        const long a = allocations.load();
        std::vector<float>* probe = new std::vector<float>(16);
        EXPECT_GT(allocations.load() - a, 0) << "the allocation probe counts";
        delete probe;
    }
    eqtest::Band band(48000.0f);
    band.set(Shape::Bell, 1, 1000.0, 6.0f, 1.0f);
    std::vector<float> in(256 * 400);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(0.05 * double(i))) * 0.5f;
    std::vector<float> out(in.size());
    const Shape shapes[] = {Shape::LowCut, Shape::HighShelf, Shape::Notch, Shape::TiltShelf, Shape::BandPass};

    // The source is set before the pull because the band reads its input from there; time advances
    // only once the block is rendered.
    auto runBlock = [&](std::size_t block) {
        band.env.beginBlock();
        band.input.setSource(in.data() + 256 * block, 256);
        const float* y = band.filter.getOutputData(256, 0);
        out[256 * block] = y[0];
        band.env.advance(256, 0);
    };
    // Block 0 runs before the baseline is read, so allocations made in setup or the first block
    // are not counted.
    runBlock(0);
    const long before = allocations.load();
    for (std::size_t block = 1; block < 400; ++block) {
        if (block % 50 == 0) {
            // Block 50 picks HighShelf with slope 1, block 250 wraps round to LowCut with slope 5.
            band.filter.shape = shapes[(block / 50) % 5];
            band.filter.slope = EQFilter::Slope(block / 50);
        }
        if (block % 20 == 0) {
            // Targets alternate: blocks 20, 60, 100 go to 2^13 Hz, blocks 40, 80 back to 2^6 Hz.
            band.filter.getFrequencySource().setTarget(block % 40 ? 13.0f : 6.0f);
            band.filter.getGainSource().setTarget(block % 40 ? -12.0f : 9.0f);
            band.filter.getQSource().setTarget(block % 40 ? 0.3f : 6.0f);
        }
        if (block == 300) band.filter.enabled = false;
        if (block == 330) band.filter.enabled = true;
        runBlock(block);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    // Shows that redesigns really ran, so the zero count covers them.
    EXPECT_GT(band.filter.getDesignCount(), 100u);
}

} // namespace
