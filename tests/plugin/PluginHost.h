// Helpers of the end-to-end tests: the plug-in library next to the test program, copies of it
// under other names, and the test host driven with texts the plug-in parses.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "testhost/Signals.h"
#include "testhost/windows/Vst2TestHost.h"

namespace e2e {

// Host parameters of band b (0-based) and the global ones.
inline int32_t bandParameter(int b, int k) { return b * 7 + k; }
enum BandField { kState = 0, kFrequency, kGain, kQ, kShape, kSlope, kPlacement };
constexpr int32_t kProcessingMode = 168;
constexpr int32_t kProcessingResolution = 169;

inline std::wstring folderOfProgram() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

inline std::wstring pluginPath() { return folderOfProgram() + L"Orvella.dll"; }

// A fresh folder below the temporary folder; removed with its files by the destructor.
struct TempFolder {
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"orvella-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(counter()++) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::wstring& f : files) DeleteFileW(f.c_str());
        for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) RemoveDirectoryW(d->c_str());
        RemoveDirectoryW(path.c_str());
    }
    // Copies the plug-in library to a name (may hold one sub-folder) inside the folder.
    std::wstring copyPlugin(const std::wstring& name) {
        const size_t slash = name.find(L'\\');
        if (slash != std::wstring::npos) {
            dirs.push_back(path + name.substr(0, slash));
            CreateDirectoryW(dirs.back().c_str(), nullptr);
        }
        files.push_back(path + name);
        CopyFileW(pluginPath().c_str(), files.back().c_str(), FALSE);
        return files.back();
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::wstring path;
    std::vector<std::wstring> files, dirs;
};

inline std::unique_ptr<Vst2TestHost> loadPlugin(const std::wstring& path = pluginPath(),
                                                Vst2TestHost::Options options = {}) {
    auto host = std::make_unique<Vst2TestHost>(std::move(options));
    EXPECT_TRUE(host->load(path)) << host->getError();
    return host;
}

// Sets a host parameter from a text the plug-in parses.
inline bool setText(Vst2TestHost& host, int32_t index, const std::string& text) {
    std::vector<char> t(text.begin(), text.end());
    t.push_back(0);
    return host.dispatch(effString2Parameter, index, 0, t.data()) != 0;
}

// Band b as an enabled bell (or another shape by name) through host parameters.
inline void setBand(Vst2TestHost& host, int b, double hz, double gainDb, double q, const char* shape = "Bell") {
    ASSERT_TRUE(setText(host, bandParameter(b, kState), "Enabled"));
    ASSERT_TRUE(setText(host, bandParameter(b, kShape), shape));
    ASSERT_TRUE(setText(host, bandParameter(b, kFrequency), std::to_string(hz) + " Hz"));
    ASSERT_TRUE(setText(host, bandParameter(b, kGain), std::to_string(gainDb) + " dB"));
    ASSERT_TRUE(setText(host, bandParameter(b, kQ), std::to_string(q)));
}

// Normalised value of a stepped parameter's item.
inline float itemValue(int item, int items) { return float(item) / float(items - 1); }

inline std::vector<std::vector<float>> channels(int count, const std::vector<float>& signal) {
    return std::vector<std::vector<float>>(size_t(count), signal);
}

inline bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    float d = 0.0f;
    for (size_t i = from; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Fourth-order Butterworth high-pass (two equal biquads).
inline std::vector<float> highPass(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate, alpha = std::sin(w) / (2.0 * std::sqrt(0.5)), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    std::vector<float> y = x;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& s : y) {
            const double in = s, out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = in, y2 = y1, y1 = out;
            s = float(out);
        }
    }
    return y;
}

inline float peak(const std::vector<float>& v, size_t from = 0) {
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

inline std::vector<float> impulse(size_t n, size_t at = 0) {
    std::vector<float> x(n, 0.0f);
    if (at < n) x[at] = 1.0f;
    return x;
}

} // namespace e2e
