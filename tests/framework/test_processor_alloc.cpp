// The processor base allocates nothing on the audio thread once running: MIDI, parameter changes,
// bypass fades and tails all work on storage made at construction.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "ProcessorHarness.h"

#include "tests/support/CountingAllocator.h"

using namespace dsp;
using namespace framework;

namespace {

// Per channel: input -> gain; no recording nodes.
class QuietProcessor : public GenericPluginProcessor {
public:
    // One gain parameter drives the volume ramps of both channels, so a single change reaches two
    // targets. The parameters are members with initialisers, so they exist before this body hands
    // them out.
    explicit QuietProcessor(std::uint32_t latency) : GenericPluginProcessor(2) {
        setBypassParameter(&bypass);
        initialize();
        for (int c = 0; c < 2; ++c) {
            auto* ch = new Channel(this);
            auto* v = new VolumeFilter(getEnvironment());
            v->setInput(ch->getMainInput());
            gain.addTarget(&v->gain.ramp);
            ch->setOutput(v);
            volumes.push_back(v);
        }
        setLatency(latency);
        applyAllParameters();
    }
    // The vector holds plain pointers, so the filters are freed by hand, before deinitialize()
    // runs.
    ~QuietProcessor() override {
        for (VolumeFilter* v : volumes) delete v;
        deinitialize();
    }
    // Being finite, the tail can run out during the test: the silent blocks 30 to 59 carry 20 *
    // 700 + 10 * 64 = 14640 samples, more than 1000 plus the latency of 3072.
    std::int32_t getTailSize() override { return 1000; }

    FloatParamPluginParameter gain{this, "Gain", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 1.0f}};
    FloatPluginParameter bypass{this, "Bypass", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 0.0f}};
    std::vector<VolumeFilter*> volumes;
};

TEST(ProcessorAllocation, SteadyProcessingAllocatesNothing) {
    ControlWordGuard guard;
    {
        // If the counter missed ordinary allocations, the zero expected at the end would prove
        // nothing.
        const long a = allocations.load();
        auto* probe = new std::vector<float>(16);
        EXPECT_GT(allocations.load() - a, 0) << "the allocation probe counts";
        delete probe;
    }
    for (std::uint32_t latency : {0u, 3072u}) {
        SCOPED_TRACE(latency);
        QuietProcessor p(latency);
        RecordingAdapter adapter;
        // Room is reserved up front so that the adapter's own recording does not allocate inside
        // the counted stretch.
        adapter.notifications.reserve(1000);
        adapter.reported.reserve(1000);
        p.setAdapter(&adapter);
        p.getControllerMapping()->setEntry(1, std::uint32_t(p.gain.getIndex()));
        p.getControllerMapping()->setEntry(2, std::uint32_t(p.bypass.getIndex()));
        std::vector<float> in(700), out[2] = {std::vector<float>(700), std::vector<float>(700)};
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(0.03 * double(i)));
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        std::uint32_t flags = 0;
        p.process(ins, 2, outs, 2, 700, &flags); // first piece builds the dry delay lines

        const long before = allocations.load();
        for (int b = 0; b < 300; ++b) {
            p.receiveMidiMessage({0xB0, 1, std::uint8_t(b % 128), std::uint32_t(b % 700)});
            // Controller 2 alternates: 127 at b = 0, 80, 160 and 0 at b = 40, 120, 200.
            if (b % 40 == 0) p.receiveMidiMessage({0xB0, 2, std::uint8_t(b % 80 ? 0 : 127), 350});
            if (b % 7 == 0) p.gain.setValue(float(b % 10) * 0.1f, GenericParameterOwner::FromHost);
            // On at b = 0, 100, 200 and off at 50, 150, 250, out of step with controller 2, so the
            // bypass requests overlap in changing ways.
            if (b % 50 == 0) p.setBypass(b % 100 == 0, 0);
            if (b % 90 == 0) p.parameterChanged(-1, 0.0f, GenericParameterOwner::FromHost);
            flags = (b / 30) % 2;
            p.setTransport(120.0, 0.0);
            p.process(ins, 2, outs, 2, b % 3 ? 700 : 64, &flags);
        }
        EXPECT_EQ(allocations.load() - before, 0);
        // Without any notification the zero count would not cover reporting to the adapter.
        EXPECT_FALSE(adapter.notifications.empty());
    }
}

} // namespace
