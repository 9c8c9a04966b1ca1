// Host calls the VST 2.4 face must not trust, and settings that push the output out of range,
// through the plug-in library in the test host.
#include "PluginHost.h"

#include <cmath>
#include <limits>

using namespace e2e;

namespace {

// A VstEvents record with room for n entries after its header.
template <int n>
struct EventList {
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[n] = {};
};

struct ProgramChangesAllowed {
    static constexpr const wchar_t* kKey = L"Software\\Veltrane\\Orvella\\2.0";
    ProgramChangesAllowed() {
        const DWORD one = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"EnableMIDIProgramChanges", REG_DWORD, &one, sizeof(one));
    }
    ~ProgramChangesAllowed() {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
            RegDeleteValueW(k, L"EnableMIDIProgramChanges");
            RegCloseKey(k);
        }
    }
};

// Renders one short silent block and gives the plug-in its idle call.
void renderAndIdle(Vst2TestHost& host) {
    std::vector<std::vector<float>> silence(4, std::vector<float>(64, 0.0f)), out;
    host.render(silence, out, 64);
    host.dispatch(effIdle);
    Vst2TestHost::pumpMessages();
}

} // namespace

TEST(PluginHostInput, MalformedEventListsAreRefusedAndGoodEventsInThemTaken) {
    ProgramChangesAllowed allowed;
    // The program number of the "Vocal" factory preset.
    int vocal = -1;
    {
        auto probe = loadPlugin();
        probe->start(48000.0f, 64);
        for (int program = 0; program < 64 && vocal < 0; ++program) {
            probe->sendMidi(0xC0, uint8_t(program), 0);
            renderAndIdle(*probe);
            if (probe->getText(effGetProgramName) == "Vocal") vocal = program;
        }
    }
    ASSERT_GE(vocal, 0);

    auto host = loadPlugin();
    host->start(48000.0f, 64);
    VstMidiEvent change{};
    change.type = kVstMidiType;
    change.byteSize = sizeof(change);
    change.midiData[0] = char(0xC0);
    change.midiData[1] = char(vocal);
    VstEvent other{};
    other.type = kVstSysExType;
    other.byteSize = sizeof(other);

    // No list, and lists whose count is negative: refused, nothing is read from them; an empty
    // list is taken.
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, nullptr), 0);
    EventList<2> negative;
    negative.numEvents = -5;
    negative.events[0] = reinterpret_cast<VstEvent*>(&change);
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &negative), 0);
    negative.numEvents = INT32_MIN;
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &negative), 0);
    negative.numEvents = 0;
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &negative), 1);
    renderAndIdle(*host);
    EXPECT_EQ(host->getText(effGetProgramName), "Default Setting");

    // Null entries and foreign events around the program change are skipped one by one.
    EventList<5> holes;
    holes.numEvents = 5;
    holes.events[0] = nullptr;
    holes.events[1] = &other;
    holes.events[2] = nullptr;
    holes.events[3] = reinterpret_cast<VstEvent*>(&change);
    holes.events[4] = nullptr;
    EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, &holes), 1);
    renderAndIdle(*host);
    EXPECT_EQ(host->getText(effGetProgramName), "Vocal");
    std::vector<std::vector<float>> out;
    host->render(channels(4, testsignal::noiseBursts(48000, 0.05, 0.05, 0.3f, 3)), out, 64);
    EXPECT_TRUE(allFinite(out[0]) && allFinite(out[1]));
}

TEST(PluginHostInput, TimeInfoIsAskedForOnlyWhenTheHostCanSendIt) {
    // The host's canDo answer: 1 yes, 0 don't know, -1 no.
    for (VstIntPtr answer : {VstIntPtr(1), VstIntPtr(0), VstIntPtr(-1)}) {
        SCOPED_TRACE(answer);
        Vst2TestHost::Options options;
        options.canSendTimeInfo = answer;
        auto host = loadPlugin(pluginPath(), options);
        host->start(48000.0f, 64);
        std::vector<std::vector<float>> out;
        const std::vector<float> x = testsignal::noiseBursts(48000, 640.0 / 48000, 0.05, 0.3f, 2);
        host->render(channels(4, x), out, 64);  // 10 blocks
        // Suspended and resumed: asked again, once.
        host->dispatch(effMainsChanged, 0, 0);
        host->dispatch(effMainsChanged, 0, 1);
        host->render(channels(4, x), out, 64);
        EXPECT_EQ(host->timeInfoCanDoCount(), 2);
        EXPECT_EQ(host->timeQueryCount(), answer == 1 ? 20 : 0);
        EXPECT_TRUE(allFinite(out[0]));
        EXPECT_GT(peak(out[0]), 0.05f);
    }
}

TEST(PluginHostInput, TopOfEveryRangeNeverGivesTheHostNonFiniteSamples) {
    // "1e309" typed into every band parameter reads as the top of each range: every band a Low
    // Shelf at 30 kHz, +30 dB, Q 40 on the right channel; together the bands overflow the
    // sample format.
    auto host = loadPlugin();
    host->start(48000.0f, 256);
    auto reference = loadPlugin();
    reference->start(48000.0f, 256);
    const int32_t n = host->numParams();
    ASSERT_EQ(n, 190);
    for (int32_t i = 0; i < kProcessingMode; ++i) ASSERT_TRUE(setText(*host, i, "1e309")) << i;
    ASSERT_EQ(host->getParameterDisplay(bandParameter(23, kShape)), "Low Shelf");
    ASSERT_EQ(host->getParameterDisplay(bandParameter(23, kGain)), "+30.00 dB");

    const std::vector<float> x = testsignal::noiseBursts(48000, 0.5, 0.05, 0.5f, 7);
    std::vector<std::vector<float>> out;
    host->render(channels(4, x), out, 256);
    for (int c = 0; c < 2; ++c) {
        size_t bad = 0;
        for (float v : out[size_t(c)]) bad += std::isfinite(v) ? 0 : 1;
        EXPECT_EQ(bad, 0u) << "channel " << c;
    }
    // The left channel, which no band acts on, passes unchanged.
    EXPECT_LT(largestDifference(out[0], x), 1e-6f);

    // The gains back to 0 dB, the rest as it is: the bands restart clean and sound as in an
    // instance that never overflowed.
    for (int32_t i = 0; i < kProcessingMode; ++i) {
        const bool gain = i % 7 == kGain;
        if (gain) {
            ASSERT_TRUE(setText(*host, i, "0 dB"));
        }
        ASSERT_TRUE(setText(*reference, i, gain ? "0 dB" : "1e309"));
    }
    std::vector<std::vector<float>> settle, expected;
    host->render(channels(4, x), settle, 256);
    reference->render(channels(4, x), settle, 256);
    host->render(channels(4, x), out, 256);
    reference->render(channels(4, x), expected, 256);
    EXPECT_TRUE(allFinite(out[0]) && allFinite(out[1]));
    EXPECT_GT(peak(out[0]), 0.1f);
    EXPECT_GT(peak(out[1]), 0.1f);
    EXPECT_LT(largestDifference(out[0], expected[0]), 1e-4f);
    EXPECT_LT(largestDifference(out[1], expected[1]), 1e-4f);
}
