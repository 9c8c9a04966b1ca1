// libFuzzer harness of the component state codec: any bytes either parse into a state that
// writes back and parses to the same thing, or are refused without touching the target.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/vst3/ComponentState.h"

using namespace hosts;

namespace {
void check(bool condition)
{
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the owner's parameter count (or no limit); the rest is the state.
    const std::int32_t maxValues = size > 0 ? static_cast<std::int32_t>(data[0]) - 1 : -1;
    const std::uint8_t* bytes = size > 0 ? data + 1 : data;
    const std::size_t length = size > 0 ? size - 1 : 0;

    ComponentState state;
    state.presetName = "kept";
    state.values = {1.0f};
    state.flags = 77;
    const ComponentState::Result result = ComponentState::parse(bytes, length, maxValues, state);
    if (result != ComponentState::Result::Ok) {
        check(state.presetName == "kept" && state.values.size() == 1 && state.flags == 77);
        return 0;
    }
    check(state.presetName.size() <= ComponentState::kMaxNameLength);
    check(maxValues < 0 || state.values.size() <= static_cast<std::size_t>(maxValues));
    check(std::isfinite(state.hostBypass));
    for (float v : state.values) check(std::isfinite(v));

    std::vector<char> written;
    state.write(written);
    ComponentState again;
    check(ComponentState::parse(written.data(), written.size(), -1, again) == ComponentState::Result::Ok);
    check(again.presetName == state.presetName);
    check(again.flags == state.flags);
    check(again.values.size() == state.values.size());
    check(std::memcmp(&again.hostBypass, &state.hostBypass, 4) == 0);
    for (std::size_t i = 0; i < state.values.size(); ++i)
        check(std::memcmp(&again.values[i], &state.values[i], 4) == 0);
    return 0;
}
