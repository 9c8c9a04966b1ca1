// The plug-in library loaded by the VST 2.4 test host, as a host loads it: variants, parameters,
// sound, latency, automation, block sizes and bad host input.
#include "PluginHost.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>

#include "equaliser/EQBandDesign.h"
#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaPlugin.h"
#include "hosts/HostParameterTable.h"

using namespace e2e;
using namespace dsp;
using namespace framework;
using namespace hosts;
using namespace equaliser;

namespace {

std::string idText(int32_t id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char((uint32_t(id) >> shift) & 0xFF);
    return s;
}

std::string pinLabel(Vst2TestHost& host, VstInt32 opcode, int32_t index) {
    VstPinProperties pin{};
    if (!host.dispatch(opcode, index, 0, &pin)) return "(none)";
    return pin.label;
}

// Gain in dB of the analog band prototype of a bell at hz.
double bellPrototypeDb(double gainDb, double q, double f0, double hz, double rate) {
    AnalogFilterPrototype proto;
    const double w0 = double(float(f0 * 2.0 * std::numbers::pi / rate));
    designBandPrototype(EQParameterSet::shapeTable[0], 1, float(gainDb), float(q), w0, proto);
    return 10.0 * std::log10(proto.getMagnitude(2.0 * std::numbers::pi * hz / rate));
}

// Response of the plug-in to an impulse after `preroll` silent frames (time for kernels to build).
std::vector<float> impulseResponse(Vst2TestHost& host, size_t length, size_t preroll, int32_t block = 512) {
    std::vector<std::vector<float>> out;
    host.render(channels(host.numInputs(), impulse(preroll + length, preroll)), out, block);
    return std::vector<float>(out[0].begin() + long(preroll), out[0].end());
}

} // namespace

TEST(PluginLibrary, FileNameSelectsTheVariant) {
    struct Case {
        const wchar_t* name;
        int32_t inputs, outputs;
        const char* id;
        const char* suffix;
        std::vector<std::string> inputLabels;
        const char* outputLabel;
    };
    const Case cases[] = {
        {L"Orvella.dll", 4, 2, "Kw7m", "", {"Stereo Input", "Stereo Input", "Stereo Side Chain", "Stereo Side Chain"}, "Stereo Out"},
        {L"Orvella (Mono).dll", 2, 1, "Kw72", " (Mono)", {"Mono Input", "Mono Side Chain"}, "Mono Out"},
        {L"Orvella (SC).dll", 4, 2, "Kw74", " (SC)", {"Stereo Input", "Stereo Input", "Stereo Side Chain", "Stereo Side Chain"}, "Stereo Out"},
        {L"Orvella (Mono SC).dll", 2, 1, "Kw73", " (Mono SC)", {"Mono Input", "Mono Side Chain"}, "Mono Out"},
        // Only the last parenthesised group of the whole path counts.
        {L"Plugins (Mono)\\Orvella.dll", 2, 1, "Kw72", " (Mono)", {"Mono Input", "Mono Side Chain"}, "Mono Out"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + c.suffix);
        auto host = loadPlugin(folder.copyPlugin(c.name));
        ASSERT_NE(host->getEffect(), nullptr);
        AEffect* e = host->getEffect();
        EXPECT_EQ(e->numInputs, c.inputs);
        EXPECT_EQ(e->numOutputs, c.outputs);
        EXPECT_EQ(idText(e->uniqueID), c.id);
        EXPECT_EQ(e->numParams, 190);
        EXPECT_EQ(e->numPrograms, 1);
        EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanDoubleReplacing | effFlagsIsSynth),
                  effFlagsCanReplacing);
        EXPECT_EQ(host->getText(effGetEffectName), std::string("Veltrane Orvella 2") + c.suffix);
        EXPECT_EQ(host->getText(effGetProductString), std::string("Veltrane Orvella 2") + c.suffix);
        EXPECT_EQ(host->getText(effGetVendorString), "Veltrane");
        EXPECT_EQ(host->dispatch(effGetVendorVersion), 2010);
        for (int32_t i = 0; i < c.inputs; ++i) EXPECT_EQ(pinLabel(*host, effGetInputProperties, i), c.inputLabels[size_t(i)]);
        EXPECT_EQ(pinLabel(*host, effGetInputProperties, c.inputs), "(none)");
        for (int32_t i = 0; i < c.outputs; ++i) EXPECT_EQ(pinLabel(*host, effGetOutputProperties, i), c.outputLabel);
        EXPECT_EQ(pinLabel(*host, effGetOutputProperties, c.outputs), "(none)");
        host->close();
    }
}

TEST(PluginLibrary, QuirkHostsTurnTheSideChainOffUnlessAsked) {
    struct Case {
        const char* vendor;
        const char* product;
        int32_t version;
        const wchar_t* name;
        int32_t inputs;
    };
    const Case cases[] = {
        {"Steinberg", "WaveLab", 6000, L"Orvella.dll", 2},
        {"Steinberg", "WaveLab", 6000, L"Orvella (SC).dll", 4},
        {"Steinberg", "WaveLab", 7000, L"Orvella.dll", 4},
        {"Steinberg", "Cubase", 6000, L"Orvella.dll", 4},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        Vst2TestHost::Options options;
        options.vendor = c.vendor;
        options.product = c.product;
        options.vendorVersion = c.version;
        auto host = loadPlugin(folder.copyPlugin(c.name), options);
        ASSERT_NE(host->getEffect(), nullptr);
        EXPECT_EQ(host->numInputs(), c.inputs) << c.product << " " << c.version;
    }
}

TEST(PluginLibrary, HostExecutableNamedAdobePremiereGetsNoSideChain) {
    // The host program itself, copied under the name the plug-in looks for.
    TempFolder folder;
    const std::wstring exe = folder.path + L"Adobe Premiere Pro.exe";
    ASSERT_TRUE(CopyFileW((folderOfProgram() + L"vst2host.exe").c_str(), exe.c_str(), FALSE));
    folder.files.push_back(exe);
    const std::wstring output = folder.path + L"info.txt";
    folder.files.push_back(output);
    std::wstring command = L"\"" + exe + L"\" \"" + pluginPath() + L"\" --info";
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(out);
    EXPECT_EQ(code, 0u);
    FILE* f = _wfopen(output.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char text[4096] = {};
    fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    EXPECT_NE(std::string(text).find("inputs:   2, outputs: 2"), std::string::npos) << text;
}

TEST(PluginLibrary, HostWithoutVersionGetsNoPlugin) {
    Vst2TestHost::Options options;
    options.version = 0;
    Vst2TestHost host(options);
    EXPECT_FALSE(host.load(pluginPath()));
    EXPECT_EQ(host.getEffect(), nullptr);
}

// ---- Parameters

TEST(PluginParameters, NamesTextsAndDefaultsAreTheParameterTable) {
    auto host = loadPlugin();
    ASSERT_EQ(host->numParams(), 190);
    // The table as the product lays it out, built in this process over a model that starts the
    // way the library's does (with the factory "Default Setting").
    OrvellaPlugin model(2);
    HostParameterTable table(&model);
    table.build();
    table.assignAliasNames();
    ASSERT_EQ(table.getEntryCount(), 190);
    for (int32_t i = 0; i < 190; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host->getParameterName(i), table.getEntryName(i));
        EXPECT_FLOAT_EQ(host->getParameter(i), table.getStoredValue(i));
        EXPECT_EQ(host->getParameterDisplay(i), table.getEntryDisplayText(i));
        const AbstractPluginParameter* p = model.getParameter(int32_t(table.getEntry(i).parameter));
        EXPECT_EQ(host->dispatch(effCanBeAutomated, i), p->isAutomatable() ? 1 : 0);
    }
    EXPECT_EQ(host->getText(effGetProgramName), "Default Setting");
    // The factory "Default Setting" differs from the parameter defaults in one value.
    EXPECT_EQ(host->getParameterDisplay(179), "Disabled");
    // Defaults through the host: a program restore that touches one parameter resets the others.
    host->dispatch(effBeginSetProgram);
    host->setParameter(0, host->getParameter(0));
    host->dispatch(effEndSetProgram);
    for (int32_t i = 0; i < 190; ++i) {
        EXPECT_FLOAT_EQ(host->getParameter(i), table.getEntryDefaultValue(i)) << i;
        EXPECT_EQ(host->getParameterDisplay(i), table.formatEntryValue(i, table.getEntryDefaultValue(i))) << i;
    }
    EXPECT_EQ(host->getParameterDisplay(179), "Enabled");
    // Texts longer than the interface's 8 bytes reach the host whole.
    EXPECT_EQ(host->getParameterName(1), "Band 1 Frequency");
    EXPECT_EQ(host->getParameterDisplay(1), "1000.0 Hz");
    EXPECT_EQ(host->getParameterName(178), "Analyzer Show Post-Processing");
    EXPECT_EQ(host->getParameterDisplay(173), "Left: 0 dB / Right: 0 dB");
    EXPECT_EQ(host->getParameterName(189), "Ex Auto Gain");
    EXPECT_EQ(host->getParameterDisplay(189), "(Other)");
}

TEST(PluginParameters, EveryParameterReadsBackWhatTheHostSet) {
    auto host = loadPlugin();
    host->start(48000.0f, 256);
    for (int32_t i = 0; i < 190; ++i) {
        SCOPED_TRACE(i);
        const float initial = host->getParameter(i);
        for (float v : {0.0f, 0.5f, 1.0f, initial}) {
            host->setParameter(i, v);
            EXPECT_FLOAT_EQ(host->getParameter(i), v);
            EXPECT_FALSE(host->getParameterDisplay(i).empty());
        }
    }
    std::vector<std::vector<float>> out;
    host->render(channels(4, testsignal::noiseBursts(48000, 0.1, 0.05, 0.3f, 5)), out, 256);
    EXPECT_TRUE(allFinite(out[0]) && allFinite(out[1]));
}

TEST(PluginParameters, BadValuesAndIndicesAreRefused) {
    auto host = loadPlugin();
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t gain = bandParameter(0, kGain);
    host->setParameter(gain, 0.7f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
        host->setParameter(gain, bad);
        EXPECT_FLOAT_EQ(host->getParameter(gain), 0.7f);
    }
    // Outside 0..1: clamped to the nearest end.
    host->setParameter(gain, 1.5f);
    EXPECT_FLOAT_EQ(host->getParameter(gain), 1.0f);
    host->setParameter(gain, -3.0f);
    EXPECT_FLOAT_EQ(host->getParameter(gain), 0.0f);
    for (int32_t index : {-1, 190, 1000, INT_MAX, INT_MIN}) {
        host->setParameter(index, 0.5f);
        EXPECT_EQ(host->getParameter(index), 0.0f);
        EXPECT_EQ(host->getParameterName(index), "");
        EXPECT_EQ(host->getParameterDisplay(index), "");
        EXPECT_EQ(host->dispatch(effCanBeAutomated, index), 0);
        EXPECT_FALSE(setText(*host, index, "1"));
    }
    // A text the parameter cannot parse is refused and changes nothing.
    EXPECT_FALSE(setText(*host, bandParameter(0, kShape), "Trapezoid"));
    EXPECT_FALSE(setText(*host, gain, "loud"));
    EXPECT_FLOAT_EQ(host->getParameter(gain), 0.0f);
}

TEST(PluginPrograms, HostRestoringTwoParametersResetsTheRestToDefaults) {
    auto host = loadPlugin();
    OrvellaPlugin model(2);
    HostParameterTable table(&model);
    table.build();
    std::vector<float> defaults;
    for (int32_t i = 0; i < 190; ++i) defaults.push_back(table.getEntryDefaultValue(i));
    for (int32_t i : {0, 3, 8, 100, 172}) host->setParameter(i, 0.9f);
    host->dispatch(effBeginSetProgram);
    host->setParameter(0, 0.25f);
    host->setParameter(3, 0.75f);
    host->dispatch(effEndSetProgram);
    for (int32_t i = 0; i < 190; ++i) {
        const float expected = i == 0 ? 0.25f : i == 3 ? 0.75f : defaults[size_t(i)];
        EXPECT_FLOAT_EQ(host->getParameter(i), expected) << i;
    }
    // A host that brackets a program switch without restoring anything keeps the settings.
    host->setParameter(100, 0.9f);
    host->dispatch(effBeginSetProgram);
    host->dispatch(effEndSetProgram);
    EXPECT_FLOAT_EQ(host->getParameter(100), 0.9f);
}

// ---- Sound

TEST(PluginSound, BellSetByHostParametersMatchesTheAnalogPrototype) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto host = loadPlugin();
        host->start(rate, 512);
        EXPECT_GE(host->wantMidiCount(), 1);  // asked for MIDI when switched on
        setBand(*host, 0, 1000.0, 6.0, 1.0);
        const std::vector<float> h = impulseResponse(*host, 32768, 4096);
        double worst = 0.0;
        for (double hz = 20.0; hz < 0.4 * rate; hz *= 1.1) {
            const double got = 20.0 * std::log10(testsignal::magnitudeAt(h, hz, rate));
            const double want = bellPrototypeDb(6.0, 1.0, 1000.0, hz, rate);
            worst = std::max(worst, std::fabs(got - want));
            EXPECT_NEAR(got, want, 0.1) << hz << " Hz";
        }
        EXPECT_NEAR(20.0 * std::log10(testsignal::magnitudeAt(h, 1000.0, rate)), 6.0, 0.05);
        std::printf("%.0f Hz: worst difference from the analog bell %.4f dB\n", rate, worst);
    }
}

// A band at 96 dB/oct rendered through the plug-in (its impulse response) beside its analog band.
struct SteepBand {
    std::vector<float> response;
    AnalogFilterPrototype analog;
    float rate = 0;
    double renderedDb(double hz) const { return 20.0 * std::log10(testsignal::magnitudeAt(response, hz, rate)); }
    double analogDb(double hz) { return 10.0 * std::log10(analog.getMagnitude(2.0 * std::numbers::pi * hz / rate)); }
};

SteepBand renderSteepBand(float rate, const char* shapeName, AnalogFilterPrototype::Shape shape, double hz, double q,
                          double db = 0.0) {
    SteepBand band;
    band.rate = rate;
    auto host = loadPlugin();
    host->start(rate, 512);
    setBand(*host, 0, hz, db, q, shapeName);
    EXPECT_TRUE(setText(*host, bandParameter(0, kSlope), "96 dB/oct"));
    band.response = impulseResponse(*host, 32768, 4096);
    const double w0 = double(float(hz * 2.0 * std::numbers::pi / rate));
    designBandPrototype(shape, 8, float(db), float(q), w0, band.analog);
    return band;
}

// Steep Band Pass bands that keep the analog band up to 20 kHz at 44.1 kHz: a wide one centred low
// and one near the top. The rendered gain stays within 1 dB of the analog band (the matched design
// of the second lies 1.01 dB below it at 17 kHz and 1.26 dB at 15 kHz).
TEST(PluginSound, SteepBandPassMatchesTheAnalogBandUpTo20kHz) {
    struct Case {
        double hz, q;
    };
    const float rate = 44100.0f;
    for (const Case& c : {Case{3000.0, 0.1}, Case{15000.0, 1.0}}) {
        SCOPED_TRACE(c.hz);
        SteepBand band = renderSteepBand(rate, "Band Pass", AnalogFilterPrototype::BandPass, c.hz, c.q);
        for (double hz : {10000.0, 15000.0, 17000.0, 19000.0, 20000.0}) {
            const double got = band.renderedDb(hz), want = band.analogDb(hz);
            std::printf("Band Pass 96 dB/oct, %.0f Hz, Q %.1f: %.0f Hz %.2f dB (analog band %.2f dB)\n", c.hz, c.q, hz, got,
                        want);
            EXPECT_NEAR(got, want, 1.0) << hz << " Hz";
        }
    }
}

// A steep Low Cut high in the band follows the analog band where it is heard (above -24 dB), stays
// within 0.5 dB of it where it passes (within 1 dB of 0 dB) and never rises above 0.5 dB. Its matched
// design rose 1.3 to 2.6 dB above the analog band from 15 to 20 kHz at 48 kHz; an earlier refit lay
// 2.1 dB above it at 11 kHz, and one that cured the transition lowered the whole pass band 1.2 dB.
TEST(PluginSound, SteepHighLowCutFollowsTheAnalogBandUpTo20kHz) {
    SteepBand band = renderSteepBand(48000.0f, "Low Cut", AnalogFilterPrototype::LowCut, 12000.0, 1.0);
    double worst = 0, worstPassing = 0;
    for (double hz = 9000.0; hz <= 20000.0; hz *= 1.02) {
        const double want = band.analogDb(hz);
        if (want < -24.0) continue;
        const double got = band.renderedDb(hz), off = std::fabs(got - want);
        worst = std::max(worst, off);
        EXPECT_LT(off, 1.5) << hz << " Hz";
        if (want > -1.0) {
            worstPassing = std::max(worstPassing, off);
            EXPECT_LT(off, 0.5) << hz << " Hz";
        }
        EXPECT_LT(got, 0.5) << hz << " Hz";
    }
    for (double hz : {11000.0, 15000.0, 17000.0, 19000.0, 20000.0})
        std::printf("Low Cut 96 dB/oct, 12 kHz: %.0f Hz %.2f dB (analog band %.2f dB)\n", hz, band.renderedDb(hz),
                    band.analogDb(hz));
    std::printf("Low Cut 96 dB/oct, 12 kHz: at most %.2f dB from the analog band, %.2f dB where it passes\n", worst,
                worstPassing);
}

// A steep Notch centred above Nyquist leaves the audible band as the analog band does: flat up to
// 20 kHz. Its matched design rose 6.4 dB above it at 20 kHz; a refit that cured the top by lowering
// the whole band 1.5 dB fails the lower points.
TEST(PluginSound, SteepNotchAboveNyquistLeavesTheTopFlat) {
    SteepBand band = renderSteepBand(44100.0f, "Notch", AnalogFilterPrototype::Notch, 23000.0, 8.0);
    for (double hz : {100.0, 1000.0, 5000.0, 10000.0, 15000.0, 17000.0, 19000.0, 20000.0}) {
        const double got = band.renderedDb(hz), want = band.analogDb(hz);
        std::printf("Notch 96 dB/oct, 23 kHz, Q 8: %.0f Hz %.2f dB (analog band %.2f dB)\n", hz, got, want);
        EXPECT_NEAR(got, want, 0.5) << hz << " Hz";
        EXPECT_LT(got, 0.5) << hz << " Hz";
    }
}

// A steep wide Bell centred above Nyquist reaches its full gain below 20 kHz, as the analog band
// does, and holds it: from 10 to 20 kHz the rendered band stays within 0.5 dB of its range (0 dB to
// the gain) and 1 dB of the analog band. Its matched design overshot the gain by 0.95 dB at 20 kHz
// and lay 2 dB short of the analog band at 13 kHz.
TEST(PluginSound, SteepWideBellAboveNyquistHoldsItsGainToTheTop) {
    for (double db : {18.0, -18.0}) {
        SCOPED_TRACE(db);
        SteepBand band = renderSteepBand(44100.0f, "Bell", AnalogFilterPrototype::Bell, 23000.0, 1.0, db);
        const double lo = std::min(0.0, db), hi = std::max(0.0, db);
        double worst = 0;
        for (double hz = 10000.0; hz <= 20000.0; hz *= 1.02) {
            const double got = band.renderedDb(hz), want = band.analogDb(hz);
            worst = std::max(worst, std::fabs(got - want));
            EXPECT_NEAR(got, want, 1.0) << hz << " Hz";
            EXPECT_GT(got, lo - 0.5) << hz << " Hz";
            EXPECT_LT(got, hi + 0.5) << hz << " Hz";
        }
        for (double hz : {1000.0, 5000.0}) EXPECT_NEAR(band.renderedDb(hz), band.analogDb(hz), 0.25) << hz << " Hz";
        for (double hz : {13000.0, 15000.0, 20000.0})
            std::printf("Bell 96 dB/oct, %+.0f dB, 23 kHz, Q 1: %.0f Hz %.2f dB (analog band %.2f dB)\n", db, hz,
                        band.renderedDb(hz), band.analogDb(hz));
        std::printf("Bell 96 dB/oct, %+.0f dB, 23 kHz, Q 1: at most %.2f dB from the analog band at 10-20 kHz\n", db,
                    worst);
    }
}

TEST(PluginLatency, AnnouncedDelayIsTheRenderedDelayInEveryMode) {
    struct Mode {
        int mode;
        int resolution;
    };
    std::vector<Mode> modes = {{0, 1}, {1, 1}};
    for (int r = 0; r < 5; ++r) modes.push_back({2, r});
    auto host = loadPlugin();
    host->start(44100.0f, 512);
    setBand(*host, 0, 1000.0, 6.0, 1.0);
    int32_t lastDelay = host->getEffect()->initialDelay;
    EXPECT_EQ(lastDelay, 0);
    for (const Mode& m : modes) {
        SCOPED_TRACE(std::to_string(m.mode) + "/" + std::to_string(m.resolution));
        const int before = host->ioChangedCount();
        host->setParameter(kProcessingResolution, itemValue(m.resolution, 5));
        host->setParameter(kProcessingMode, itemValue(m.mode, 3));
        const int32_t delay = host->getEffect()->initialDelay;
        if (delay != lastDelay) {
            EXPECT_GT(host->ioChangedCount(), before);
            EXPECT_EQ(host->initialDelayAtIoChange(), delay);
        }
        lastDelay = delay;
        const size_t length = size_t(delay) + 8192;
        // Time for new kernels: they are computed a slice per block.
        const size_t preroll = size_t(delay) + 16384 + (m.mode == 2 ? 4 * size_t(delay - 1024) : 0);
        // Flat: the impulse comes out whole, exactly the announced delay later.
        ASSERT_TRUE(setText(*host, bandParameter(0, kState), "Disabled"));
        const std::vector<float> flat = impulseResponse(*host, length, preroll);
        EXPECT_EQ(testsignal::peakIndex(flat), size_t(delay));
        EXPECT_NEAR(flat[size_t(delay)], 1.0f, 1e-3f);
        // With the bell the delay does not move and the bell is there.
        ASSERT_TRUE(setText(*host, bandParameter(0, kState), "Enabled"));
        const std::vector<float> h = impulseResponse(*host, length, preroll);
        if (m.mode == 2) {
            EXPECT_EQ(testsignal::peakIndex(h), size_t(delay));
        }
        EXPECT_NEAR(20.0 * std::log10(testsignal::magnitudeAt(h, 1000.0, 44100.0)), 6.0, 0.1);
    }
    EXPECT_GE(host->ioChangedCount(), 2);
}

// A host that automates from its own thread: with no editor ever opened, the new latency still
// reaches the host (initial delay and audioMasterIOChanged), however the change arrives.
TEST(PluginLatency, ModeChangedOnAnotherThreadWithoutEditorIsReported) {
    struct Case {
        float mode;
        int32_t delay;  // 48 kHz, "Medium"
    };
    const Case cases[] = {{itemValue(2, 3), 5120}, {itemValue(1, 3), 320}, {itemValue(0, 3), 0}, {itemValue(2, 3), 5120}};
    auto host = loadPlugin();
    host->start(48000.0f, 64);
    std::vector<std::vector<float>> silence(4, std::vector<float>(64 * 8, 0.0f)), out;
    host->render(silence, out, 64);
    ASSERT_EQ(host->getEffect()->initialDelay, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const int before = host->ioChangedCount();
        std::thread automation([&] { host->setParameter(kProcessingMode, c.mode); });
        automation.join();
        // The main thread goes on as a host's does: its message loop and audio blocks.
        Vst2TestHost::pumpMessages();
        host->render(silence, out, 64);
        EXPECT_EQ(host->getEffect()->initialDelay, c.delay);
        EXPECT_EQ(host->ioChangedCount(), before + 1);
        EXPECT_EQ(host->initialDelayAtIoChange(), c.delay);
    }
}

// ---- Automation and blocks

TEST(PluginAutomation, FrequencySweepWrittenEveryBlockHasNoClick) {
    const float rate = 48000.0f;
    const int32_t frequency = bandParameter(0, kFrequency);
    // Normalised ends of the sweep, from the plug-in's own parsing.
    float from = 0, to = 0;
    {
        auto probe = loadPlugin();
        ASSERT_TRUE(setText(*probe, frequency, "20 Hz"));
        from = probe->getParameter(frequency);
        ASSERT_TRUE(setText(*probe, frequency, "20000 Hz"));
        to = probe->getParameter(frequency);
    }
    const size_t n = size_t(rate) + 4800;
    std::vector<float> tone(n);
    for (size_t i = 0; i < n; ++i) tone[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 700.0 * double(i) / rate));
    // Written every 64-frame block, and (as the finest a host can do) every frame.
    auto sweep = [&](int32_t block) {
        auto host = loadPlugin();
        host->start(rate, block);
        setBand(*host, 0, 20.0, 12.0, 2.0);
        std::vector<float> out(n), dummy(n);
        float* in[4] = {tone.data(), tone.data(), tone.data(), tone.data()};
        for (size_t at = 0; at < n; at += size_t(block)) {
            const double t = std::min(1.0, double(at) / rate);
            host->setParameter(frequency, float(from + (to - from) * t));
            float* ip[4] = {in[0] + at, in[1] + at, in[2] + at, in[3] + at};
            float* op[2] = {out.data() + at, dummy.data() + at};
            host->process(ip, op, int32_t(std::min<size_t>(size_t(block), n - at)));
        }
        return out;
    };
    const std::vector<float> coarse = sweep(64), fine = sweep(1);
    ASSERT_TRUE(allFinite(coarse));
    // What lies an octave and more above the tone: the sweep's own products, plus any click.
    const float pCoarse = peak(highPass(coarse, 4000.0, rate), 4800);
    const float pFine = peak(highPass(fine, 4000.0, rate), 4800);
    std::printf("high-passed peak: every block %.2e, every frame %.2e\n", pCoarse, pFine);
    EXPECT_LT(pCoarse, 2.0f * pFine + 1e-4f);
    EXPECT_LT(peak(coarse), 2.5f);
}

TEST(PluginBlocks, BlockSizesGiveTheSameOutputAsOneLongBlock) {
    const float rate = 48000.0f;
    const size_t n = 24000;
    const std::vector<float> x = testsignal::noiseBursts(rate, double(n) / rate, 0.05, 0.3f, 77);
    auto render = [&](int32_t announced, const std::vector<int32_t>& sizes) {
        auto host = loadPlugin();
        host->start(rate, announced);
        setBand(*host, 0, 300.0, -4.0, 0.7);
        setBand(*host, 1, 5000.0, 5.0, 2.0, "High Shelf");
        std::vector<float> outL(n), outR(n);
        std::vector<float> in = x;
        size_t k = 0;
        for (size_t at = 0; at < n; ++k) {
            const int32_t b = int32_t(std::min<size_t>(size_t(sizes[k % sizes.size()]), n - at));
            float* ip[4] = {in.data() + at, in.data() + at, in.data() + at, in.data() + at};
            float* op[2] = {outL.data() + at, outR.data() + at};
            host->process(ip, op, b);
            at += size_t(b);
        }
        return outL;
    };
    const std::vector<float> whole = render(int32_t(n), {int32_t(n)});
    ASSERT_TRUE(allFinite(whole));
    EXPECT_LT(largestDifference(render(512, {512}), whole), 1e-5f);
    EXPECT_LT(largestDifference(render(512, {1}), whole), 1e-5f);
    EXPECT_LT(largestDifference(render(512, {7, 512, 1, 300, 64, 129, 2}), whole), 1e-5f);
    // A host that passes more than it announced gets the block in announced pieces.
    EXPECT_LT(largestDifference(render(256, {1000, 3, 777}), whole), 1e-5f);
}

// ---- Bad host input

TEST(PluginBadInput, HostThatAnswersNothingStillGetsFiniteAudio) {
    Vst2TestHost::Options options;
    options.answerNothing = true;
    options.timeInfo = false;
    auto host = loadPlugin(pluginPath(), options);
    ASSERT_NE(host->getEffect(), nullptr);
    host->start(44100.0f, 512);
    setBand(*host, 0, 1000.0, 6.0, 1.0);
    std::vector<std::vector<float>> out;
    host->render(channels(4, testsignal::noiseBursts(44100, 0.2, 0.05, 0.5f, 3)), out, 512);
    EXPECT_TRUE(allFinite(out[0]));
    EXPECT_GT(peak(out[0]), 0.1f);
}

TEST(PluginBadInput, NullAliasedAndNonFiniteBuffersAreSurvived) {
    auto host = loadPlugin();
    host->start(48000.0f, 256);
    setBand(*host, 0, 1000.0, 6.0, 1.0);
    std::vector<float> a(256, 0.25f), b(256, 0.25f), c(256, 0.0f), d(256, 0.0f);
    float* outs[2] = {c.data(), d.data()};
    // Null lists or channels: silence, no crash.
    host->process(nullptr, outs, 256);
    EXPECT_EQ(peak(c), 0.0f);
    float* holes[4] = {a.data(), nullptr, b.data(), b.data()};
    host->process(holes, outs, 256);
    EXPECT_EQ(peak(c), 0.0f);
    float* ins[4] = {a.data(), b.data(), a.data(), b.data()};
    host->process(ins, nullptr, 256);
    float* outHoles[2] = {c.data(), nullptr};
    host->process(ins, outHoles, 256);
    // In place: outputs on top of the inputs give what separate buffers give.
    auto fresh = [&]() {
        auto h = loadPlugin();
        h->start(48000.0f, 256);
        setBand(*h, 0, 1000.0, 6.0, 1.0);
        return h;
    };
    const std::vector<float> x = testsignal::noiseBursts(48000, 0.05, 0.05, 0.4f, 11);
    std::vector<float> separateL(x.size()), separateR(x.size());
    {
        auto h = fresh();
        std::vector<float> l = x, r = x;
        float* ip[4] = {l.data(), r.data(), l.data(), r.data()};
        float* op[2] = {separateL.data(), separateR.data()};
        h->process(ip, op, int32_t(x.size() < 256 ? x.size() : 256));
    }
    {
        auto h = fresh();
        std::vector<float> l = x, r = x;
        float* ip[4] = {l.data(), r.data(), l.data(), r.data()};
        float* op[2] = {l.data(), r.data()};
        h->process(ip, op, int32_t(x.size() < 256 ? x.size() : 256));
        EXPECT_LT(largestDifference(std::vector<float>(l.begin(), l.begin() + 256),
                                    std::vector<float>(separateL.begin(), separateL.begin() + 256)),
                  1e-6f);
    }
    // Non-finite samples: the output stays finite and the plug-in recovers.
    std::vector<float> bad(256, 0.1f);
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    bad[9] = std::numeric_limits<float>::infinity();
    bad[20] = -std::numeric_limits<float>::infinity();
    bad[30] = 1e30f;
    float* badIns[4] = {bad.data(), bad.data(), bad.data(), bad.data()};
    for (int k = 0; k < 8; ++k) {
        host->process(badIns, outs, 256);
        EXPECT_TRUE(allFinite(c) && allFinite(d)) << k;
    }
    std::vector<std::vector<float>> out;
    host->render(channels(4, testsignal::noiseBursts(48000, 0.2, 0.2, 0.3f, 9)), out, 256);
    EXPECT_TRUE(allFinite(out[0]));
    EXPECT_GT(peak(out[0], out[0].size() / 2), 0.05f);
}

TEST(PluginBadInput, ParametersFromAnotherThreadWhileProcessing) {
    auto host = loadPlugin();
    host->start(48000.0f, 128);
    setBand(*host, 0, 1000.0, 6.0, 1.0);
    std::atomic<bool> running{true};
    std::thread writer([&]() {
        for (uint32_t k = 0; running.load(); ++k) {
            const int32_t index = int32_t(k % 168);
            host->setParameter(index, float(k % 97) / 96.0f);
            host->getParameter(index);
        }
    });
    std::vector<float> x = testsignal::noiseBursts(48000, 0.01, 0.01, 0.3f, 4), l(x.size()), r(x.size());
    bool finite = true;
    for (int k = 0; k < 400; ++k) {
        float* ip[4] = {x.data(), x.data(), x.data(), x.data()};
        float* op[2] = {l.data(), r.data()};
        host->process(ip, op, 128);
        finite = finite && allFinite(l) && allFinite(r);
    }
    running.store(false);
    writer.join();
    EXPECT_TRUE(finite);
}

TEST(PluginBadInput, ClosingOneInstanceLeavesAnotherRunning) {
    auto keeps = loadPlugin();
    keeps->start(48000.0f, 256);
    setBand(*keeps, 0, 1000.0, 6.0, 1.0);
    std::atomic<bool> running{true};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};
    std::thread audio([&]() {
        std::vector<float> x = testsignal::noiseBursts(48000, 256.0 / 48000, 1.0, 0.3f, 8), l(256), r(256);
        while (running.load()) {
            float* ip[4] = {x.data(), x.data(), x.data(), x.data()};
            float* op[2] = {l.data(), r.data()};
            keeps->process(ip, op, 256);
            if (!allFinite(l)) finite.store(false);
            blocks.fetch_add(1);
        }
    });
    for (int k = 0; k < 5; ++k) {
        auto other = loadPlugin();
        other->start(44100.0f, 512);
        std::vector<std::vector<float>> out;
        other->render(channels(4, testsignal::noiseBursts(44100, 0.05, 0.05, 0.3f, 2)), out, 512);
        other->close();
    }
    while (blocks.load() < 50) std::this_thread::yield();
    running.store(false);
    audio.join();
    EXPECT_TRUE(finite.load());
    // The instance that stayed still answers and renders.
    EXPECT_EQ(keeps->getText(effGetEffectName), "Veltrane Orvella 2");
}

// A MIDI program change selects a factory preset, loaded on the host's idle call, when the
// user's setting allows program changes.
TEST(PluginPrograms, MidiProgramChangeLoadsAFactoryPresetOnIdle) {
    const wchar_t* key = L"Software\\Veltrane\\Orvella\\2.0";
    auto setAllowed = [&](bool on) {
        if (on) {
            const DWORD one = 1;
            RegSetKeyValueW(HKEY_CURRENT_USER, key, L"EnableMIDIProgramChanges", REG_DWORD, &one, sizeof(one));
        } else {
            HKEY k = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
                RegDeleteValueW(k, L"EnableMIDIProgramChanges");
                RegCloseKey(k);
            }
        }
    };
    auto findProgram = [](Vst2TestHost& host, const std::string& name) {
        std::vector<std::vector<float>> silence(4, std::vector<float>(64, 0.0f)), out;
        for (int program = 0; program < 64; ++program) {
            host.sendMidi(0xC0, uint8_t(program), 0);
            host.render(silence, out, 64);
            host.dispatch(effIdle);
            Vst2TestHost::pumpMessages();
            if (host.getText(effGetProgramName) == name) return program;
        }
        return -1;
    };
    setAllowed(false);
    {
        auto host = loadPlugin();
        host->start(48000.0f, 64);
        EXPECT_EQ(findProgram(*host, "Vocal"), -1);
        EXPECT_EQ(host->getText(effGetProgramName), "Default Setting");
    }
    setAllowed(true);
    {
        auto host = loadPlugin();
        host->start(48000.0f, 64);
        const int before = host->updateDisplayCount();
        EXPECT_GE(findProgram(*host, "Vocal"), 0);
        EXPECT_GT(host->updateDisplayCount(), before);
        // The preset's values reach the host parameters.
        EXPECT_EQ(host->getParameterDisplay(bandParameter(0, kFrequency)), "6500.0 Hz");
        EXPECT_EQ(host->getParameterDisplay(bandParameter(1, kShape)), "High Shelf");
        EXPECT_EQ(host->getParameterDisplay(bandParameter(2, kGain)), "-3.00 dB");
        EXPECT_EQ(host->getParameterDisplay(bandParameter(4, kState)), "Unused");
    }
    {
        // A host that needs every entry of a full update sent as automation.
        Vst2TestHost::Options maschine;
        maschine.vendor = "Native Instruments";
        maschine.product = "Maschine";
        auto host = loadPlugin(pluginPath(), maschine);
        host->start(48000.0f, 64);
        host->takeAutomation();
        EXPECT_GE(findProgram(*host, "Vocal"), 0);
        // Every preset on the way was sent entry by entry; the last value sent for each entry is
        // what the host parameter holds now.
        std::map<int32_t, float> last;
        for (const auto& a : host->takeAutomation()) last[a.index] = a.value;
        EXPECT_GE(last.size(), 10u);
        for (const auto& [index, value] : last) EXPECT_FLOAT_EQ(value, host->getParameter(index)) << index;
    }
    setAllowed(false);
}
