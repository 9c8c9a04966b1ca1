// The same settings sound the same through both faces of the plug-in library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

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
}  // namespace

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
        ASSERT_TRUE(v3.start(44100.0, 512));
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
