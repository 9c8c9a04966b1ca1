/*
 * Helpers for the conformance checks: parameter lookup by title, which narrows each UTF-16 title
 * before comparing, and a generated test tone.
 */
#include "tests/vst3/conformance/Vst3Fixture.h"

#include <cmath>

namespace vst3test {

// Gives an empty string for null and stops at 128 characters, the size of a String128, even
// without a terminator.
std::string narrow16(const char16* text)
{
    std::string out;
    for (int i = 0; text != nullptr && i < 128 && text[i] != 0; ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

ParamID findParameter(IEditController* controller, const std::string& title)
{
    const int32 n = controller->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        ParameterInfo info {};
        if (controller->getParameterInfo(i, info) == kResultOk && narrow16(info.title) == title) return info.id;
    }
    // Reached when no title matches; of duplicates, the first wins.
    return kNoParamId;
}

std::vector<float> sine(size_t frames, double hz, double rate, float level)
{
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = level * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
    return out;
}

}  // namespace vst3test
