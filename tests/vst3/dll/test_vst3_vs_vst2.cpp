// The same settings sound the same through both faces of the plug-in library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "testhost/Signals.h"
#include "testhost/windows/Vst2TestHost.h"
#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using vst3host::Session;

namespace {
std::wstring libraryPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"Orvella.dll";
}

// One pass of a host's message loop on this thread.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
}  // namespace

// A host that automates from its own thread: with no editor ever opened, the controller still asks
// the host to re-read the latency, and the processor answers the new one.
TEST(Vst3Latency, ModeChangedOnAnotherThreadWithoutEditorRestartsTheComponent)
{
    struct Case {
        ParamValue mode;
        uint32 delay;  // 48 kHz, "Medium"
    };
    const Case cases[] = {{1.0, 5120}, {0.5, 320}, {0.0, 0}, {1.0, 5120}};
    for (Session::Link link : {Session::Link::Direct, Session::Link::Threaded}) {
        SCOPED_TRACE(int(link));
        Session s(acquireFactory());
        ASSERT_TRUE(s.create());
        ASSERT_TRUE(s.connect(link));
        ASSERT_TRUE(s.start(48000.0, 64));
        s.flushMessages();
        const ParamID mode = findParameter(s.controller(), "Processing Mode");
        ASSERT_NE(mode, kNoParamId);
        std::vector<float> l(64), r(64);
        ASSERT_EQ(s.process({l.data(), r.data()}, {l.data(), r.data()}, 64), kResultOk);
        ASSERT_EQ(s.processor()->getLatencySamples(), 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.delay);
            s.handler()->clear();
            std::thread automation([&] { s.controller()->setParamNormalized(mode, c.mode); });
            automation.join();
            pumpMessages();
            s.process({l.data(), r.data()}, {l.data(), r.data()}, 64);
            s.flushMessages();
            const auto restarts = s.handler()->recordsOf(HostComponentHandler::Call::RestartComponent);
            ASSERT_EQ(restarts.size(), 1u);
            EXPECT_TRUE(int32(restarts[0].value) & kLatencyChanged);
            EXPECT_EQ(s.processor()->getLatencySamples(), c.delay);
        }
    }
}

TEST(Vst3AndVst2, SameSettingsSameSound)
{
    // Band 1 and 2 on with their own frequency, gain and Q, and an output level; then each
    // processing mode in turn.
    const std::pair<int32_t, float> settings[] = {{0, 1.0f},  {1, 0.4f},  {2, 0.8f},  {3, 0.3f},
                                                  {7, 1.0f},  {8, 0.7f},  {9, 0.2f},  {10, 0.6f}};
    // Both faces lay the parameters out through the same host table.
    int32_t modeIndex = -1;
    {
        Session probe(acquireFactory());
        ASSERT_TRUE(probe.create());
        modeIndex = int32_t(findParameter(probe.controller(), "Processing Mode"));
    }
    ASSERT_GE(modeIndex, 0);

    const std::vector<float> left = testsignal::noiseBursts(44100.0, 0.6, 0.05, 0.3f, 11);
    const std::vector<float> right = testsignal::logSweep(44100.0, 0.6, 30.0, 18000.0, 0.3f);
    for (float mode : {0.0f, 0.5f}) {
        Vst2TestHost v2;
        ASSERT_TRUE(v2.load(libraryPath())) << v2.getError();
        v2.start(44100.0f, 512);
        for (const auto& [index, value] : settings) v2.setParameter(index, value);
        v2.setParameter(modeIndex, mode);
        std::vector<std::vector<float>> out2;
        v2.render({left, right}, out2, 512);
        v2.stop();
        v2.close();

        Session v3(acquireFactory());
        ASSERT_TRUE(v3.create());
        ASSERT_TRUE(v3.connect(Session::Link::Direct));
        // Offline, as the VST 2 host (which names no process level) renders: the mode takes effect
        // in the block that applies it on both faces.
        ASSERT_TRUE(v3.start(44100.0, 512, 2, kOffline));
        for (const auto& [index, value] : settings) v3.setParameter(ParamID(index), value);
        v3.setParameter(ParamID(modeIndex), mode);
        std::vector<float> l3, r3;
        v3.render(left, right, l3, r3, 512);

        ASSERT_EQ(out2.size(), 2u);
        ASSERT_EQ(out2[0].size(), l3.size());
        double worst = 0.0, energy = 0.0;
        for (size_t i = 0; i < l3.size(); ++i) {
            worst = std::max({worst, std::fabs(double(out2[0][i]) - l3[i]), std::fabs(double(out2[1][i]) - r3[i])});
            energy += double(l3[i]) * l3[i];
        }
        EXPECT_LE(worst, 1e-6) << "mode " << mode;
        EXPECT_GT(energy, 1.0);
    }
}
