/*
 * Checks the assembled plug-in through its public calls: identity, settings, latency reports and
 * the vendor requests. The fixture connects an adapter that reads the latency back at each
 * notification, so tests see what a host would be told and when. Bands and modes are set through
 * the parameters, after which latency and response curves are read from the plug-in without
 * processing audio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "foundation/SettingSerializer.h"

using namespace framework;
using namespace equaliser;

namespace {

// Records every latency report.
class LatencyAdapter : public GenericPlugin::Adapter {
public:
    explicit LatencyAdapter(GenericPlugin* plugin) : plugin(plugin) {}
    void controllerMappingChanged() override {}
    // Asks the plug-in during the callback, so the new latency must already be in place when the
    // notification goes out.
    void latencyChanged() override { reports.push_back(plugin->getLatency()); }
    void sendMidiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parameterChanged(int32_t, bool) override {}
    void updateDisplay() override {}
    void exchangeDisplayData() override {}

    GenericPlugin* plugin;
    std::vector<uint32_t> reports;
};

// Keeps written values by key; a reader hands them back.
class MapSerializer : public SettingSerializer {
public:
    bool isWriting() override { return writing; }
    void serializeBinary(const std::string&, std::vector<std::uint8_t>&) override {}
    // Writing stores the value under its name and returns it. Reading returns the stored value, or
    // the default when the key is missing.
    std::string serializeString(const std::string& name, const std::string& value,
                                const std::string& defaultValue) override
    {
        if (writing) {
            keys[name] = value;
            return value;
        }
        auto it = keys.find(name);
        return it == keys.end() ? defaultValue : it->second;
    }
    bool writing = true;
    std::map<std::string, std::string> keys;
};

// The adapter is declared after the plug-in and destroyed before it, so TearDown disconnects it
// first; otherwise the plug-in would keep a pointer to a dead object.
struct PluginFixture : ::testing::Test {
    OrvellaPlugin plugin{2};
    LatencyAdapter adapter{&plugin};

    void SetUp() override { plugin.setAdapter(&adapter); }
    void TearDown() override { plugin.setAdapter(nullptr); }

    void setMode(int32_t mode, int32_t resolution)
    {
        plugin.globals.processingMode.setValue(float(mode), 0);
        plugin.globals.processingResolution.setValue(float(resolution), 0);
    }
    // Band k enabled with shape item, slope index, frequency in Hz, gain in dB and Q knob.
    void enableBand(int32_t k, int32_t shapeItem, int32_t slope, double hz, float gainDb, float qKnob)
    {
        EQParameterSet* set = plugin.getBand(k);
        set->shape.setValue(float(shapeItem), 0);
        set->slope.setValue(float(slope), 0);
        set->frequency.setValue(float(std::log2(hz)), 0);
        set->gain.setValue(gainDb, 0);
        set->q.setValue(qKnob, 0);
        set->state.setValue(1.0f, 0);
    }
    // State 0 is Disabled and 2 is Unused; in neither does a band add to the curve.
    void disableAll(float state)
    {
        for (int32_t k = 0; k < OrvellaPlugin::kBandCount; ++k)
            plugin.getBand(k)->state.setValue(state, 0);
    }
};

TEST_F(PluginFixture, IdentityAndSettings)
{
    EXPECT_EQ(plugin.getPluginId(), "Kw7m");
    EXPECT_EQ(plugin.getPluginCategory(), 5);
    EXPECT_TRUE(plugin.isInterfaceResizable());
    EXPECT_TRUE(plugin.hasEditor());
    EXPECT_EQ(plugin.getParameterCount(), OrvellaParameters::kParameterCount);

    // The plug-in's own settings hold what the user's store holds (other tests' windows change them
    // there): the defaults are a fresh object's.
    ASSERT_NE(dynamic_cast<OrvellaSettings*>(plugin.getSettings()), nullptr);
    ASSERT_NE(dynamic_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings()), nullptr);
    OrvellaSettings settings(&plugin);
    EXPECT_FALSE(settings.gainQInteraction);
    EXPECT_FALSE(settings.pianoRoll);
    EXPECT_TRUE(settings.showOutputLevelMeter);
    OrvellaSharedSettings shared;
    EXPECT_TRUE(shared.autoAdjustDisplayRange);

    // Written keys read back into fresh objects; nothing goes to the user's store.
    settings.pianoRoll = true;
    settings.showOutputLevelMeter = false;
    shared.autoAdjustDisplayRange = false;
    MapSerializer store;
    settings.serialize(store);
    shared.serialize(store);
    for (const char* key : {"GainQInteraction", "PianoRoll", "ShowOutputLevelMeter", "AutoAdjustDisplayRange"})
        EXPECT_EQ(store.keys.count(key), 1u) << key;
    // The same store now acts as the reader.
    store.writing = false;
    OrvellaSettings fresh(&plugin);
    fresh.serialize(store);
    EXPECT_FALSE(fresh.gainQInteraction);
    EXPECT_TRUE(fresh.pianoRoll);
    EXPECT_FALSE(fresh.showOutputLevelMeter);
    OrvellaSharedSettings freshShared;
    freshShared.serialize(store);
    EXPECT_FALSE(freshShared.autoAdjustDisplayRange);
}

TEST_F(PluginFixture, LatencyFollowsModeResolutionAndRate)
{
    // Expected: 0 without a kernel; 512 / 2 + 64 in Natural Phase; the resolution's kernel (4096 ..
    // 131072, doubled near 88.2/96 kHz, four times above) / 2 + 1024 in Linear Phase.
    struct Case {
        int32_t mode, resolution;
        float rate;
        uint32_t latency;
    } cases[] = {
        {0, 3, 44100.0f, 0},         {1, 0, 44100.0f, 320},       {1, 4, 192000.0f, 320},
        {2, 0, 44100.0f, 3072},      {2, 1, 48000.0f, 5120},      {2, 4, 44100.0f, 66560},
        {2, 0, 96000.0f, 5120},      {2, 2, 192000.0f, 33792},
    };
    uint32_t previous = plugin.getLatency();
    for (const Case& c : cases) {
        const size_t before = adapter.reports.size();
        plugin.setSampleRate(c.rate);
        plugin.sampleRateChanged();
        setMode(c.mode, c.resolution);
        EXPECT_EQ(plugin.getLatency(), c.latency) << c.mode << " " << c.resolution << " " << c.rate;
        // Rate, mode and resolution change one after another and may each cause a report on the
        // way, so only the last one is compared. When the latency stays the same, there must be no
        // report at all.
        if (c.latency != previous) {
            ASSERT_GT(adapter.reports.size(), before);
            EXPECT_EQ(adapter.reports.back(), c.latency);
        } else {
            EXPECT_EQ(adapter.reports.size(), before);
        }
        previous = c.latency;
    }
}

TEST_F(PluginFixture, LatencyReportedOnlyWhenItChanges)
{
    // Starts from a non-zero latency, so that the switch to mode 0 is a real change and gives
    // exactly one report.
    setMode(2, 0);
    adapter.reports.clear();
    setMode(0, 0);
    ASSERT_EQ(adapter.reports, std::vector<uint32_t>{0u});
    // Resolutions and rates in Zero Latency change nothing.
    plugin.globals.processingResolution.setValue(3.0f, 0);
    plugin.globals.processingResolution.setValue(1.0f, 0);
    plugin.setSampleRate(96000.0f);
    plugin.sampleRateChanged();
    EXPECT_EQ(adapter.reports.size(), 1u);
    // Other parameters never report.
    plugin.getBand(3)->gain.setValue(5.0f, 0);
    EXPECT_EQ(adapter.reports.size(), 1u);
    plugin.globals.processingMode.setValue(1.0f, 0);
    EXPECT_EQ(adapter.reports, (std::vector<uint32_t>{0u, 320u}));
}

TEST_F(PluginFixture, CurveRequestIsZeroWithoutEnabledBands)
{
    const float freqs[] = {10.0f, 100.0f, 1000.0f, 10000.0f, 30000.0f};
    float out[5];
    for (float state : {0.0f, 2.0f}) {
        disableAll(state);
        // 99 is no possible result here, so an output the request fails to write is noticed.
        for (float& v : out)
            v = 99.0f;
        ASSERT_TRUE(plugin.handleVendorRequest(0, freqs, out, 5));
        for (float v : out)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(PluginFixture, CurveRequestSumsBandLevels)
{
    disableAll(0.0f);
    // A 12 dB/oct bell at 1 kHz, +6 dB: exactly the gain at its centre, the same level an octave
    // either side (symmetric on a log axis), and flat far away.
    enableBand(0, 0, 1, 1000.0, 6.0f, 0.5f);
    const float freqs[] = {1000.0f, 500.0f, 2000.0f, 20.0f};
    float out[4];
    ASSERT_TRUE(plugin.handleVendorRequest(0, freqs, out, 4));
    EXPECT_NEAR(out[0], 6.0f, 1e-3f);
    EXPECT_NEAR(out[1], out[2], 1e-3f);
    // An octave away the bell has to be partly down: above 0.5 dB, but below its peak.
    EXPECT_GT(out[1], 0.5f);
    EXPECT_LT(out[1], 6.0f);
    EXPECT_NEAR(out[3], 0.0f, 0.05f);
    // A second identical band doubles the level.
    enableBand(5, 0, 1, 1000.0, 6.0f, 0.5f);
    float both[4];
    ASSERT_TRUE(plugin.handleVendorRequest(0, freqs, both, 4));
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(both[j], 2.0f * out[j], 1e-3f);
    // A notch's level at its centre is floored at -90 dB per band.
    disableAll(0.0f);
    // Shape item 5 is the notch. Its ideal response at the centre is zero, minus infinity in dB,
    // which is why a floor is needed to keep the result finite.
    enableBand(2, 5, 1, 1000.0, 0.0f, 0.5f);
    const float centre = 1000.0f;
    float level = 0.0f;
    ASSERT_TRUE(plugin.handleVendorRequest(0, &centre, &level, 1));
    EXPECT_GE(level, -90.0f);
    EXPECT_LT(level, -40.0f);
}

TEST_F(PluginFixture, MatchFrequencyRequest)
{
    disableAll(0.0f);
    float out[3] = {0, 0, 0};
    // The output size of 3 is right, so the refusal comes from the lack of an enabled band. The
    // next two calls have a band but the wrong size.
    EXPECT_FALSE(plugin.handleVendorRequest(1, nullptr, out, 3)); // no enabled band
    enableBand(4, 0, 1, 2000.0, 9.0f, 0.5f);
    EXPECT_FALSE(plugin.handleVendorRequest(1, nullptr, out, 2));
    EXPECT_FALSE(plugin.handleVendorRequest(1, nullptr, out, 4));
    // Fixes half the sample rate at 24000 Hz, the ceiling checked below with 1 Hz of slack for
    // rounding.
    plugin.setSampleRate(48000.0f);
    ASSERT_TRUE(plugin.handleVendorRequest(1, nullptr, out, 3));
    for (float f : out) {
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 24000.0f + 1.0f);
    }
    // Only the request number differs from the successful call, so unknown numbers must be refused
    // on either side of the valid ones.
    EXPECT_FALSE(plugin.handleVendorRequest(2, nullptr, out, 3));
    EXPECT_FALSE(plugin.handleVendorRequest(-1, nullptr, out, 3));
}

} // namespace
