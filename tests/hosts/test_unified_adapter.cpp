/*
 * Drives the unified adapter through a minimal host and checks that its model half and its
 * processor half keep the same parameter values. A model edit arrives in parameterChanged, which
 * copies it into the processor under the adapter's lock; an edit made in the processor arrives in
 * automateParameter, which writes it into the model. The other tests cover latency reports, the
 * MIDI controller map, display data and rendering while another thread holds the lock. A host has
 * no model until create() has run, so that call comes before any use of either half.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <sstream>
#include <algorithm>
#include <utility>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "equaliser/OrvellaProcessor.h"
#include "hosts/UnifiedPluginAdapter.h"
#include "foundation/CriticalSection.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/ControllerMapping.h"
#include "framework/DisplayDataProxies.h"
#include "framework/PluginParameter.h"

using namespace framework;
using namespace hosts;
using namespace equaliser;

namespace {

// A host face over the adapter: mirrors model changes into the processor under the lock, as the
// VST 2 face does, and records latency reports and automation.
class FakeHost : public UnifiedPluginAdapter {
public:
    void latencyChanged() override { latencies.push_back(getModel()->getLatency()); }
    // A negative index stands for the whole parameter set; any other index names the same
    // parameter in both halves. The copy passes 1 to setValue where the tests' own edits pass 0,
    // and it must not come back as automation: the tests expect the automated list to stay empty
    // after a model edit.
    void parameterChanged(int32_t index, bool replace) override
    {
        ScopedLock guard(getLock());
        ++modelChanges;
        if (index < 0) {
            copyParametersToProcessor(replace);
            return;
        }
        getProcessor()->getParameter(index)->setValue(getModel()->getParameter(index)->getValue(), 1);
    }
    void updateDisplay() override {}
    void automateParameter(int32_t index, float value) override
    {
        automated.emplace_back(index, value);
        // The host writes the automated value back into the model.
        getModel()->getParameter(index)->setValue(value, 1);
    }

    OrvellaPlugin* orvella() const { return static_cast<OrvellaPlugin*>(getModel()); }
    OrvellaProcessor* orvellaProcessor() const { return static_cast<OrvellaProcessor*>(getProcessor()); }

    std::vector<uint32_t> latencies;
    std::vector<std::pair<int32_t, float>> automated;
    int modelChanges = 0;
};

// The counts are compared first, so the loop cannot index past the end of the processor's
// parameters. Values are compared exactly, without a tolerance, because one half is meant to hold
// a plain copy of the other.
void expectHalvesAgree(FakeHost& host)
{
    const int32_t count = host.getModel()->getParameterCount();
    ASSERT_EQ(count, host.getProcessor()->getParameterCount());
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(host.getModel()->getParameter(i)->getValue(), host.getProcessor()->getParameter(i)->getValue())
            << "parameter " << i;
}

TEST(UnifiedAdapter, CreateBuildsBothHalvesInStep)
{
    for (int32_t channels : {1, 2, 5}) {
        FakeHost host;
        EXPECT_EQ(host.getModel(), nullptr);
        host.create(channels);
        ASSERT_NE(host.getModel(), nullptr);
        ASSERT_NE(host.getProcessor(), nullptr);
        // One channel stays mono and the other requests become stereo, so 5 gives 2.
        const int32_t expected = channels == 1 ? 1 : 2;
        EXPECT_EQ(host.getModel()->getChannelCount(), expected);
        EXPECT_EQ(host.getProcessor()->getChannelCount(), expected);
        EXPECT_EQ(host.getModel()->getAdapter(), &host);
        EXPECT_EQ(host.getProcessor()->getAdapter(), &host);
        EXPECT_EQ(host.getProcessor()->getEnvironment()->getSampleRate(), host.getModel()->getSampleRate());
        expectHalvesAgree(host);
        EXPECT_TRUE(host.automated.empty());
    }
}

TEST(UnifiedAdapter, ChangesFromEitherSideReachTheOther)
{
    FakeHost host;
    host.create(2);
    OrvellaPlugin& model = *host.orvella();
    OrvellaProcessor& processor = *host.orvellaProcessor();

    // From the model (the window): into the processor, not reported as automation.
    model.getBand(2)->gain.setValue(7.5f, 0);
    model.globals.outputPan.setValue(-0.25f, 0);
    EXPECT_EQ(processor.getBand(2)->gain.getValue(), 7.5f);
    EXPECT_EQ(processor.globals.outputPan.getValue(), -0.25f);
    EXPECT_TRUE(host.automated.empty());

    // From inside the processor (a mapped MIDI controller): automated to the host, which writes
    // the model.
    processor.getBand(4)->frequency.setValue(10.0f, 0);
    // Exactly one entry: writing the value back into the model must not be reported as a second
    // automation.
    ASSERT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(host.automated[0].first, processor.getBand(4)->frequency.getIndex());
    EXPECT_EQ(host.automated[0].second, 10.0f);
    EXPECT_EQ(model.getBand(4)->frequency.getValue(), 10.0f);

    // A whole-state change (preset values) arrives as one replacement.
    std::vector<float> values;
    model.getParameterList().getValues(values);
    values[0] = 1.0f;
    values[3] = 0.8f;
    values[170] = 1.0f;
    model.applyParameterValues(values);
    expectHalvesAgree(host);
    // The one entry left over from the band 4 edit; the whole-state change must add none.
    EXPECT_EQ(host.automated.size(), 1u);
}

TEST(UnifiedAdapter, LatencyReportedPerMode)
{
    FakeHost host;
    host.create(2);
    OrvellaPlugin& model = *host.orvella();
    // In mode 2 the figures follow 1024 + 2048 * 2^resolution, which gives 3072, 5120 and 9216 for
    // resolutions 0, 1 and 2. Mode 0 has no latency at any resolution tried here.
    struct Case {
        int32_t mode, resolution;
        uint32_t latency;
    } cases[] = {{1, 0, 320}, {2, 0, 3072}, {2, 2, 9216}, {0, 2, 0}, {2, 1, 5120}};
    for (const Case& c : cases) {
        // The mode is set last, so the final report belongs to the complete pair. From {2, 0} to
        // {2, 2} the mode does not change, so 9216 has to come from the resolution edit alone.
        model.globals.processingResolution.setValue(float(c.resolution), 0);
        model.globals.processingMode.setValue(float(c.mode), 0);
        ASSERT_FALSE(host.latencies.empty());
        EXPECT_EQ(host.latencies.back(), c.latency) << c.mode << " " << c.resolution;
    }
    // Resolutions in Zero Latency report nothing.
    model.globals.processingMode.setValue(0.0f, 0);
    const size_t reports = host.latencies.size();
    model.globals.processingResolution.setValue(4.0f, 0);
    model.globals.processingResolution.setValue(0.0f, 0);
    EXPECT_EQ(host.latencies.size(), reports);
}

TEST(UnifiedAdapter, ControllerMapFollowsTheSharedMap)
{
    FakeHost host;
    host.create(2);
    ControllerMapping* shared = GenericPlugin::getControllerMapping();
    ASSERT_NE(shared, nullptr);
    // The map comes from a static accessor and outlives this host, so its contents are kept here
    // and read back at the end for the tests that follow.
    std::stringstream saved(std::ios::in | std::ios::out | std::ios::binary);
    {
        BinaryDataWriter writer(&saved);
        shared->writeBlock(writer);
    }
    ASSERT_TRUE(shared->setEntry(7, 171));
    ASSERT_TRUE(shared->setEntry(9, 3));
    host.controllerMappingChanged();
    for (int32_t c = 0; c < 128; ++c)
        EXPECT_EQ(host.getProcessor()->getControllerMapping()->getEntry(c), shared->getEntry(c)) << c;
    EXPECT_EQ(host.getProcessor()->getControllerMapping()->getEntry(7), 171u);
    saved.seekg(0);
    BinaryDataReader reader(&saved);
    shared->readBlock(reader);
}

// Renders a block of a 1 kHz sine.
void renderBlock(OrvellaProcessor& processor, int32_t frames)
{
    const size_t n = static_cast<size_t>(frames);
    std::vector<float> in(n), outL(n), outR(n);
    // The phase starts at zero in every call. A period is 44.1 samples, so 512 frames hold about
    // 11.6 periods and come very close to the 0.5 peak.
    for (int32_t i = 0; i < frames; ++i)
        in[size_t(i)] = 0.5f * float(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 44100.0));
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    processor.process(inputs, 2, outputs, 2, frames, nullptr);
}

TEST(UnifiedAdapter, AudioThreadRunsWhileTheLockIsHeld)
{
    FakeHost host;
    host.create(2);
    OrvellaProcessor& processor = *host.orvellaProcessor();
    // A model-side change queued for the audio thread, then a block rendered on another thread
    // while this thread holds the adapter's lock: the audio path must not wait for it.
    host.orvella()->getBand(0)->state.setValue(1.0f, 0);
    processor.getBand(1)->gain.setValue(3.0f, 0); // reports automation from the audio side
    host.getLock()->enter();
    auto done = std::async(std::launch::async, [&] {
        renderBlock(processor, 512);
        host.processorNotification(5);
        host.reportParameterChange(2);
        return true;
    });
    // A timed wait turns a blocked audio path into a failed check, where get() would hang with the
    // lock still held.
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The lock is released before the assertion, which returns on failure. The future's destructor
    // waits for the task, and a task blocked on this lock would then never end.
    host.getLock()->leave();
    ASSERT_TRUE(finished) << "the audio path waited for the adapter's lock";
    EXPECT_TRUE(done.get());
}

TEST(UnifiedAdapter, DisplayDataReachesTheModel)
{
    FakeHost host;
    host.create(2);
    for (int i = 0; i < 8; ++i)
        renderBlock(*host.orvellaProcessor(), 512);
    host.exchangeDisplayData();
    OrvellaPlugin& model = *host.orvella();
    ASSERT_GT(model.getAudioProxyCount(), 1);
    AudioSourceProxy* output = model.getAudioProxy(1);
    ASSERT_GT(output->getFrameCount(), 0);
    float peak = 0.0f;
    for (int32_t f = 0; f < output->getFrameCount(); ++f)
        for (int32_t i = 0; i < output->getFrameSize(); ++i)
            peak = std::max(peak, std::fabs(output->getFrame(f, 0)[i]));
    // The equaliser is untouched, so the output keeps the sine's amplitude of 0.5.
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    // Exchanges with less to carry than the pipe still holds read only what they wrote.
    host.exchangeDisplayData();
    renderBlock(*host.orvellaProcessor(), 256);
    host.exchangeDisplayData();
    // The proxy is fetched again, so the check reads what the latest exchange delivered.
    output = model.getAudioProxy(1);
    for (int32_t f = 0; f < output->getFrameCount(); ++f)
        for (int32_t i = 0; i < output->getFrameSize(); ++i)
            ASSERT_TRUE(std::isfinite(output->getFrame(f, 0)[i]));
}

} // namespace
