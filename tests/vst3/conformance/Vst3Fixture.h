// What the conformance checks need from the program that runs them.
#pragma once

#include <string>
#include <vector>

#include "testhost/Vst3Session.h"

// A new reference to the plug-in's factory: in-process or from the library's bundle.
Steinberg::IPluginFactory* acquireFactory();

namespace vst3test {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string narrow16(const char16* text);
// The declared parameter whose title is the given text, or kNoParamId.
ParamID findParameter(IEditController* controller, const std::string& title);
// A stereo sine of frames samples at the given frequency and level.
std::vector<float> sine(size_t frames, double hz, double rate, float level);

}  // namespace vst3test
