// The bytes of the plug-in's component state: what the processor saves with a project and what
// both the processor and the controller load. Little-endian, no padding:
//   "Vltr", u32 version (2 written; 1 and 2 read), u32 name length, the UTF-8 name,
//   f32 host bypass (version 2 only), i32 value count, the f32 values,
//   u32 extra count (1 written), u32 flags (present when the extra count is above 0).
// A state is outside input: it is parsed whole and checked before anything uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hosts {

struct ComponentState {
    static constexpr std::uint32_t kVersion = 2;
    // Longest preset name taken from a state, in bytes.
    static constexpr std::uint32_t kMaxNameLength = 4096;
    // Most values taken from a state.
    static constexpr std::int32_t kMaxValueCount = 65536;
    // Flags bit 0: written by a processor created fresh.
    static constexpr std::uint32_t kFreshProcessor = 1;

    enum class Result { Ok, BadHeader, Truncated, BadName, BadCount, NotFinite };

    std::string presetName;
    float hostBypass = 0.0f;
    std::vector<float> values;
    std::uint32_t flags = 0;

    // Appends the version-2 bytes to out.
    void write(std::vector<char>& out) const;
    // Parses size bytes into state; on any result other than Ok the state is left unchanged.
    // Values beyond maxValues (the owner's parameter count, or below 0 for no limit) are read,
    // checked and dropped so that the extra fields are found after them.
    static Result parse(const void* data, std::size_t size, std::int32_t maxValues, ComponentState& state);
};

} // namespace hosts
