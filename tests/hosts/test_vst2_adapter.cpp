// The VST 2.4 face over the equaliser, in process: variant and quirk rules, the answers that
// have no audio, programs and full-update reports, the accumulating process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <chrono>
#include <future>
#include <atomic>
#include <vector>

#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaPlugin.h"
#include "equaliser/OrvellaProcessor.h"
#include "foundation/CriticalSection.h"
#include "foundation/VersionInfo.h"
#include "framework/ControllerMapping.h"
#include "hosts/vst2/Vst2PluginAdapter.h"

using namespace framework;
using namespace hosts;
using namespace equaliser;

namespace {

// Holds both what the fake host answers and what it has been told. The identity fields decide the
// adapter's quirks, so tests set them before make().
struct RecordingHost {
    std::string vendor = "Test";
    std::string product = "Host";
    VstIntPtr version = 1;
    std::vector<std::pair<int32_t, float>> automated;
    int updateDisplays = 0;
    int ioChanged = 0;
    // The answer to audioMasterGetCurrentProcessLevel (0: the host names none).
    VstIntPtr processLevel = 0;
};
// The callback gets no pointer to the recorder, so it finds it here. The pointer is set only
// between SetUp and TearDown, and an adapter must not call the host outside that span.
RecordingHost* host = nullptr;

VstIntPtr VSTCALLBACK audioMaster(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        host->automated.emplace_back(index, opt);
        return 1;
    case audioMasterUpdateDisplay:
        ++host->updateDisplays;
        return 1;
    case audioMasterIOChanged:
        ++host->ioChanged;
        return 1;
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), host->vendor.c_str());
        return 1;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), host->product.c_str());
        return 1;
    case audioMasterGetVendorVersion:
        return host->version;
    case audioMasterGetCurrentProcessLevel:
        return host->processLevel;
    // Zero is the usual answer of a host that does not support an opcode.
    default:
        return 0;
    }
}

class Vst2Adapter : public ::testing::Test {
protected:
    void SetUp() override { host = &recorder; }
    // The adapter goes first, because its destructor may still call audioMaster, which
    // dereferences the host pointer.
    void TearDown() override {
        effect.reset();
        host = nullptr;
    }
    // The new adapter is built before the assignment destroys the previous one, so for a moment
    // both report to the same recorder. References, AEffect pointers and processors taken from the
    // earlier adapter are dead after this call.
    Vst2PluginAdapter& make(uint32_t variant = 0, const char* exe = "host.exe") {
        effect = std::make_unique<Vst2PluginAdapter>(&audioMaster, variant, exe);
        return *effect;
    }
    // Goes through the AEffect's function pointer, as a real host does, so the C entry point is
    // tested as well.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        AEffect* e = effect->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    OrvellaPlugin& model() { return *static_cast<OrvellaPlugin*>(effect->getModel()); }

    RecordingHost recorder;
    std::unique_ptr<Vst2PluginAdapter> effect;
};

} // namespace

TEST(Vst2Variant, LastParenthesisedGroupOfThePathNamesTheVariant) {
    // "Mono" counts 1 and "SC" counts 2 in either order, so "(SC Mono)" gives 3. Case matters, a
    // group needs both parentheses in the right order, and a group in a folder name counts too:
    // "(x86)" gives 0 only because it holds neither word.
    const std::pair<const char*, uint32_t> cases[] = {
        {"C:\\Plugins\\Orvella.dll", 0},
        {"C:\\Plugins\\Orvella (Mono).dll", 1},
        {"C:\\Plugins\\Orvella (SC).dll", 2},
        {"C:\\Plugins\\Orvella (Mono SC).dll", 3},
        {"C:\\Plugins\\Orvella (SC Mono).dll", 3},
        {"C:\\Plugins (x86)\\Orvella.dll", 0},
        {"C:\\Plugins (Mono)\\Orvella.dll", 1},
        {"C:\\Plugins\\Orvella (mono sc).dll", 0},
        {"C:\\Plugins\\Orvella )Mono(.dll", 0},
        {"C:\\Plugins\\Orvella (Mono.dll", 0},
        {"", 0},
    };
    for (const auto& [path, variant] : cases) EXPECT_EQ(Vst2PluginAdapter::parseVariant(path), variant) << path;
}

TEST(Vst2Variant, HostQuirks) {
    struct Case {
        const char* vendor;
        const char* product;
        int32_t version;
        const char* exe;
        uint32_t quirks;
    };
    // The result is a set of bits. The tests below tie 2 to the side-chain inputs and 4 to
    // entry-by-entry update reports; 6 is both. For WaveLab the limit lies between 6999 and 7000,
    // and the last row shows that names are matched with their case.
    const Case cases[] = {
        {"Adobe", "Premiere", 1, "Adobe Premiere Pro.exe", 6},
        {"Steinberg", "WaveLab", 6999, "WaveLab.exe", 2},
        {"Steinberg", "WaveLab", 7000, "WaveLab.exe", 0},
        {"Steinberg", "Cubase", 6000, "Cubase.exe", 0},
        {"Native Instruments", "Maschine", 2000, "Maschine.exe", 4},
        {"Ableton", "Live", 9000, "Live.exe", 0},
        {"Cockos", "REAPER", 5000, "reaper.exe", 0},
        {"steinberg", "wavelab", 1000, "adobe premiere.exe", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vst2PluginAdapter::detectQuirks(c.vendor, c.product, c.version, c.exe), c.quirks) << c.exe;
}

TEST_F(Vst2Adapter, QuirkHostAnnouncesTheSideChainOnlyWhenAsked) {
    recorder.vendor = "Steinberg";
    recorder.product = "WaveLab";
    recorder.version = 6500;
    // Inputs are the main channels plus a side chain of the same width: 2 + 2 = 4 in stereo, 1 + 1
    // = 2 in mono. In a quirk host the second half appears only if the variant asks for it.
    EXPECT_EQ(make(0).getAeffect()->numInputs, 2);
    EXPECT_EQ(make(Vst2PluginAdapter::kSideChainVariant).getAeffect()->numInputs, 4);
    EXPECT_EQ(make(Vst2PluginAdapter::kMonoVariant | Vst2PluginAdapter::kSideChainVariant).getAeffect()->numInputs, 2);
    EXPECT_EQ(make(Vst2PluginAdapter::kMonoVariant).getAeffect()->numInputs, 1);
    // Version 7000 is past the quirk, so the plain variant announces its side chain as well.
    recorder.version = 7000;
    EXPECT_EQ(make(0).getAeffect()->numInputs, 4);
}

TEST_F(Vst2Adapter, AnswersWithoutAudio) {
    make();
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    ASSERT_NE(info, nullptr);
    const VersionNumber& v = info->getVersion();
    // The version is packed into decimal digits: 2.3.4 would give 2000 + 300 + 40 = 2340.
    EXPECT_EQ(dispatch(effGetVendorVersion), v.major * 1000 + v.minor * 100 + v.patch * 10);
    char text[256] = {};
    // The answer is a 32-bit pattern with its top bit set. Narrowing both sides keeps the
    // comparison independent of how it was widened to a 64-bit VstIntPtr.
    EXPECT_EQ(VstInt32(dispatch(effCanDo, 0, 0, const_cast<char*>("hasCockosViewAsConfig"))), VstInt32(0xBEEF0000u));
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), -1);
    // The match respects case, and a string that is not known gets -1, as does a missing one.
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("receivevstmidievent")), -1);
    EXPECT_EQ(dispatch(effCanDo), -1);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategUnknown);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, text), 0);
    EXPECT_EQ(dispatch(effGetTailSize), 0);
    EXPECT_EQ(dispatch(effSetBypass, 0, 1), 0);
    EXPECT_EQ(effect->getAeffect()->flags & effFlagsHasEditor, 0);

    // In a vendor request the index picks the question, the value must equal this code, ptr
    // receives the answer and opt carries a number. A wrong code, a null ptr or an unknown index
    // such as 7 returns 0.
    const VstIntPtr code = Vst2PluginAdapter::kVendorCode;
    // 0: the settings key.
    EXPECT_EQ(dispatch(effVendorSpecific, 0, code, text), 1);
    EXPECT_EQ(std::string(text), info->getRegistryKeyPath());
    EXPECT_EQ(dispatch(effVendorSpecific, 0, code + 1, text), 0);
    EXPECT_EQ(dispatch(effVendorSpecific, 0, code, nullptr), 0);
    EXPECT_EQ(dispatch(effVendorSpecific, 7, code, text), 0);
    // 1: the curve's gain at a frequency; flat, then a +6 dB bell at 1 kHz.
    float gain = 0.0f;
    const float w = 1000.0f;
    EXPECT_EQ(dispatch(effVendorSpecific, 1, code, &gain, w), 1);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    OrvellaPlugin& m = model();
    m.getBand(0)->state.setValue(float(ItemEnableState::Enabled), 0);
    m.getBand(0)->shape.setValue(0.0f, 0);
    m.getBand(0)->gain.setValue(6.0f, 0);
    // The frequency parameter holds the base-2 logarithm of the frequency in Hz, so 1 kHz is
    // stored as about 9.966.
    m.getBand(0)->frequency.setValue(float(std::log2(1000.0)), 0);
    EXPECT_EQ(dispatch(effVendorSpecific, 1, code, &gain, w), 1);
    // The answer is a linear factor, not decibels: 6 dB is 10^(6/20), about 1.995.
    EXPECT_NEAR(gain, std::pow(10.0f, 6.0f / 20.0f), 0.05f);
    // 2: one of three match frequencies, chosen by opt.
    float out[3] = {};
    ASSERT_TRUE(m.handleVendorRequest(OrvellaPlugin::kMatchFrequenciesRequest, nullptr, out, 3));
    float f = -1.0f;
    // The choice is cut towards zero: 1.7 picks 1, 2.9 picks 2, and -0.5 still picks 0.
    EXPECT_EQ(dispatch(effVendorSpecific, 2, code, &f, 1.7f), 1);
    EXPECT_FLOAT_EQ(f, out[1]);
    EXPECT_EQ(dispatch(effVendorSpecific, 2, code, &f, -0.5f), 1);
    EXPECT_FLOAT_EQ(f, out[0]);
    EXPECT_EQ(dispatch(effVendorSpecific, 2, code, &f, 2.9f), 1);
    EXPECT_FLOAT_EQ(f, out[2]);
    // 3 and -1 fall outside the three entries. NaN and infinity have no integer value, and
    // converting them would be undefined behaviour, so they have to be refused as floats.
    for (float bad : {3.0f, -1.0f, NAN, INFINITY})
        EXPECT_EQ(dispatch(effVendorSpecific, 2, code, &f, bad), 0) << bad;
}

TEST_F(Vst2Adapter, ProgramNameIsCutAndRenamedOnlyWhenItsStartDiffers) {
    make();
    GenericPlugin::PresetInfo* preset = model().getCurrentPreset();
    ASSERT_NE(preset, nullptr);
    preset->name.set("A preset name of thirty chars");
    char text[64] = {};
    dispatch(effGetProgramName, 0, 0, text);
    // 23 characters plus the terminator fill the 24 bytes VST 2 gives a program name, which leaves
    // "A preset name of thirty".
    EXPECT_EQ(std::string(text), std::string("A preset name of thirty chars").substr(0, 23));
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 1, 0, text), 0);
    // The text matches the start of the current name, so nothing changes. Otherwise a host that
    // hands back the cut name it was given would shorten the preset's own name.
    dispatch(effSetProgramName, 0, 0, const_cast<char*>("A preset"));
    EXPECT_EQ(preset->name.get(), "A preset name of thirty chars");
    dispatch(effSetProgramName, 0, 0, const_cast<char*>("Another"));
    EXPECT_EQ(preset->name.get(), "Another");
}

TEST_F(Vst2Adapter, FullUpdateIsReportedAsADisplayRefreshOrEntryByEntry) {
    for (bool quirk : {false, true}) {
        // Assigning a fresh value clears the counts and the identity but keeps the address, so the
        // global host pointer stays valid.
        recorder = RecordingHost();
        if (quirk) {
            recorder.vendor = "Native Instruments";
            recorder.product = "Maschine";
        }
        make();
        EXPECT_EQ(effect->getQuirks(), quirk ? 4u : 0u);
        // A preset-like load inside the plug-in: three values change.
        std::vector<float> values;
        for (int32_t i = 0; i < model().getParameterCount(); ++i) values.push_back(model().getParameter(i)->getValue());
        values[2] = 5.0f;
        values[9] = -3.0f;
        values[176] = 2.0f; // "Auto Gain" to "On": only its alias changes
        model().applyParameterValues(values);
        if (quirk) {
            EXPECT_EQ(recorder.updateDisplays, 0);
            std::vector<int32_t> indices;
            for (auto& [index, value] : recorder.automated) {
                indices.push_back(index);
                EXPECT_FLOAT_EQ(value, effect->getParameter(index));
            }
            // Parameter 176 shows up as entry 189. Entry 176 is missing because its own host value
            // did not move.
            EXPECT_EQ(indices, (std::vector<int32_t>{2, 9, 189}));
        } else {
            EXPECT_EQ(recorder.updateDisplays, 1);
            EXPECT_TRUE(recorder.automated.empty());
        }
        EXPECT_FLOAT_EQ(effect->getParameter(189), 1.0f);
        // The processor followed.
        EXPECT_FLOAT_EQ(effect->getProcessor()->getParameter(2)->getValue(), 5.0f);
    }
}

TEST_F(Vst2Adapter, ModelEditIsAutomatedThroughEveryEntryOfItsChain) {
    make();
    model().getParameter(176)->setValue(2.0f, 0);
    // The host sees parameter 176 through entries 176 and 189. Going to 2 is reported for 189
    // alone, as 1.0; going back to 1 is reported for both, with 189 at 0.0.
    ASSERT_EQ(recorder.automated.size(), 1u);
    EXPECT_EQ(recorder.automated[0].first, 189);
    EXPECT_FLOAT_EQ(recorder.automated[0].second, 1.0f);
    recorder.automated.clear();
    model().getParameter(176)->setValue(1.0f, 0);
    ASSERT_EQ(recorder.automated.size(), 2u);
    EXPECT_EQ(recorder.automated[0].first, 176);
    EXPECT_EQ(recorder.automated[1].first, 189);
    EXPECT_FLOAT_EQ(recorder.automated[1].second, 0.0f);
}

TEST_F(Vst2Adapter, AccumulatingProcessAddsToTheHostOutput) {
    make();
    // Sample rate and block size are given before the plug-in is switched on, the order in which a
    // VST 2 host prepares it.
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 64);
    dispatch(effMainsChanged, 0, 1);
    // The accumulating outputs start at 1.0, so a process that overwrote them instead of adding
    // would be noticed.
    std::vector<float> in(64, 0.25f), l(64, 1.0f), r(64, 1.0f), l2(64, 0.0f), r2(64, 0.0f);
    // Four pointers, because the plain variant announces a stereo side chain to this host. All of
    // them may share one buffer, since inputs are only read.
    float* ins[4] = {in.data(), in.data(), in.data(), in.data()};
    float* acc[2] = {l.data(), r.data()};
    AEffect* e = effect->getAeffect();
    e->process(e, ins, acc, 64);
    // The same block replacing, from a fresh instance.
    make();
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 64);
    dispatch(effMainsChanged, 0, 1);
    float* rep[2] = {l2.data(), r2.data()};
    e = effect->getAeffect();
    e->processReplacing(e, ins, rep, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(l[size_t(i)], 1.0f + l2[size_t(i)]) << i;
        EXPECT_FLOAT_EQ(r[size_t(i)], 1.0f + r2[size_t(i)]) << i;
    }
}

// A mode change is built off the audio thread only while the host says it renders in real time;
// offline, or when the host names no process level, it takes effect in the block that applies it.
TEST_F(Vst2Adapter, ModeChangesLeaveTheAudioThreadOnlyInRealTime) {
    struct Case {
        VstIntPtr level;
        bool offThread;
    };
    const Case cases[] = {{0, false}, {kVstProcessLevelRealtime, true}, {kVstProcessLevelOffline, false},
                          {kVstProcessLevelPrefetch, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        recorder.processLevel = c.level;
        make();
        dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(effSetBlockSize, 0, 64);
        dispatch(effMainsChanged, 0, 1);
        auto* processor = static_cast<OrvellaProcessor*>(effect->getProcessor());
        std::vector<float> in(64, 0.25f), l(64), r(64);
        float* ins[4] = {in.data(), in.data(), in.data(), in.data()};
        float* outs[2] = {l.data(), r.data()};
        AEffect* e = effect->getAeffect();
        // One block in the starting mode, so that the change below meets a processor that is
        // already running.
        e->processReplacing(e, ins, outs, 64);
        // Host values run from 0 to 1, so 1.0 selects the last mode, which is 2 in the model.
        e->setParameter(e, model().globals.processingMode.getIndex(), 1.0f); // Linear Phase
        e->processReplacing(e, ins, outs, 64);
        // The latency is already that of the new mode, even when the old path is still the one
        // that renders.
        EXPECT_EQ(processor->getLatency(), 5120u);
        EXPECT_EQ(processor->getBuiltMode(), c.offThread ? 0 : 2);
        // A path built on another thread is taken up by a later block, so each turn waits for the
        // build and then processes once. The limit of 50 ends the test if that never happens;
        // where the mode was built in place the loop does not run.
        for (int guard = 0; guard < 50 && processor->getBuiltMode() != 2; ++guard) {
            processor->waitForPathBuild();
            e->processReplacing(e, ins, outs, 64);
        }
        EXPECT_EQ(processor->getBuiltMode(), 2);
        // Destroys the adapter before the next case changes the process level it would see.
        effect.reset();
    }
}

TEST_F(Vst2Adapter, MidiControllerMovesAMappedParameterAndTheHostHearsOfIt) {
    make();
    ControllerMapping* map = GenericPlugin::getControllerMapping();
    ASSERT_NE(map, nullptr);
    // The map is shared by the whole process, so the old entry is put back at the end.
    const uint32_t saved = map->getEntry(20);
    // Controller 20 drives "Band 1 Gain" (parameter 2, host entry 2).
    ASSERT_TRUE(map->setEntry(20, 2));
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 64);
    dispatch(effMainsChanged, 0, 1);
    VstMidiEvent cc{};
    cc.type = kVstMidiType;
    cc.byteSize = sizeof(cc);
    // 0xB0 is a control change on the first MIDI channel. The next bytes are controller 20 and
    // value 127, the top of the range, which becomes 127 / 127 = 1.0.
    cc.midiData[0] = char(0xB0);
    cc.midiData[1] = 20;
    cc.midiData[2] = 127;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&cc);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &events), 1);
    std::vector<float> in(64, 0.0f), l(64), r(64);
    float* ins[4] = {in.data(), in.data(), in.data(), in.data()};
    float* outs[2] = {l.data(), r.data()};
    AEffect* e = effect->getAeffect();
    // The event has only been handed over so far; the checks follow a processed block, in which
    // the mapped parameter moves.
    e->processReplacing(e, ins, outs, 64);
    ASSERT_FALSE(recorder.automated.empty());
    EXPECT_EQ(recorder.automated.back().first, 2);
    EXPECT_FLOAT_EQ(recorder.automated.back().second, 1.0f);
    EXPECT_FLOAT_EQ(effect->getParameter(2), 1.0f);
    // Host value 1.0 must land on the parameter's maximum in its own units.
    EXPECT_FLOAT_EQ(model().getParameter(2)->getValue(), model().getParameter(2)->getMaximum());
    map->setEntry(20, saved);
}

TEST_F(Vst2Adapter, EventListsWithNothingToReadAreRefused) {
    make();
    EXPECT_EQ(effect->processEvents(nullptr), 0);
    VstEvents events{};
    // A negative count must be refused before it is used as a loop bound or turned into an
    // unsigned size.
    for (VstInt32 count : {-1, -1000, INT32_MIN}) {
        events.numEvents = count;
        EXPECT_EQ(effect->processEvents(&events), 0) << count;
    }
    // Null entries are skipped; an empty list is taken.
    events.numEvents = 2;
    EXPECT_EQ(effect->processEvents(&events), 1);
    events.numEvents = 0;
    EXPECT_EQ(effect->processEvents(&events), 1);
}

TEST_F(Vst2Adapter, HostParametersFromAnotherThreadWhileProcessing) {
    make();
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 128);
    dispatch(effMainsChanged, 0, 1);
    AEffect* e = effect->getAeffect();
    std::atomic<bool> running{true};
    std::thread writer([&]() {
        for (uint32_t k = 0; running.load(); ++k) {
            // Since 168 and 97 share no factor, each index meets each value from 0 to 1 within 168
            // * 97 = 16296 turns.
            const VstInt32 index = VstInt32(k % 168);
            e->setParameter(e, index, float(k % 97) / 96.0f);
            e->getParameter(e, index);
        }
    });
    std::vector<float> in(128), l(128), r(128);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * float(std::sin(0.1 * double(i)));
    float* ins[4] = {in.data(), in.data(), in.data(), in.data()};
    float* outs[2] = {l.data(), r.data()};
    bool finite = true;
    for (int k = 0; k < 300; ++k) {
        e->processReplacing(e, ins, outs, 128);
        for (float v : l) finite = finite && std::isfinite(v);
    }
    running.store(false);
    // The writer is joined before the test ends: destroying a joinable std::thread terminates the
    // program, and the adapter must outlive its calls.
    writer.join();
    EXPECT_TRUE(finite);
}

// The window edits parameters while holding its lock, and its display tick exchanges display
// data: both take the window's lock before the adapter's, so they never wait on each other.
TEST_F(Vst2Adapter, WindowEditsAndDisplayExchangesTakeTheLocksInOneOrder) {
    // Stands in for the plug-in window: as the model's listener it offers the lock that the
    // display exchange has to take first.
    struct Window : GenericPlugin::Listener {
        std::unique_ptr<CriticalSection> lock{CriticalSection::create()};
        CriticalSection* getUserInterfaceLock() override { return lock.get(); }
        void pluginNotification(int32_t, int32_t) override {}
    } window;
    make();
    model().setListener(&window);
    auto edits = std::async(std::launch::async, [&]() {
        for (int k = 0; k < 2000; ++k) {
            ScopedLock ui(window.getUserInterfaceLock());
            // The values run from -6 to 6 and differ from one turn to the next, so every turn is a
            // real change that goes on to the adapter while the window's lock is held.
            model().getParameter(2)->setValue(float(k % 13) - 6.0f, 0);
        }
    });
    auto ticks = std::async(std::launch::async, [&]() {
        for (int k = 0; k < 2000; ++k) effect->exchangeDisplayData();
    });
    const auto limit = std::chrono::seconds(60);
    EXPECT_EQ(edits.wait_for(limit), std::future_status::ready);
    EXPECT_EQ(ticks.wait_for(limit), std::future_status::ready);
    // The window is a local and dies before TearDown destroys the model, so the model must not
    // keep a pointer to it.
    model().setListener(nullptr);
}
