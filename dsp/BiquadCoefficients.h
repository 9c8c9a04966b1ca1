// One biquad section's coefficients, a0 = 1, in direct form I:
//     y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2
// A cascade keeps its sections' sets in a row, section k at sets[k]; a list of runs keeps one such
// row per run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dsp {

struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;

    bool operator==(const BiquadCoefficients&) const = default;
};

// The set that passes audio through.
inline constexpr BiquadCoefficients kBiquadPassThrough{1, 0, 0, 0, 0};

// The doubles of one set: five, in the order above, without padding.
constexpr std::int32_t kBiquadCoefficients = 5;
static_assert(sizeof(BiquadCoefficients) == kBiquadCoefficients * sizeof(double));
static_assert(std::is_standard_layout_v<BiquadCoefficients> && std::is_trivially_copyable_v<BiquadCoefficients>);
static_assert(offsetof(BiquadCoefficients, b0) == 0 && offsetof(BiquadCoefficients, a2) == 4 * sizeof(double));

// The one place where sets become plain doubles, for the kernels that load coefficients into
// registers by index: a row of n sets is the 5 n doubles b0 b1 b2 a1 a2 of each set in turn (the
// same memory, by the asserts above).
inline const double* flatCoefficients(const BiquadCoefficients* sets) {
    return reinterpret_cast<const double*>(sets);
}

} // namespace dsp
