#pragma once

// Conversions shared by the parameter classes. Every float -> integer step
// clamps in floating point first, so NaN, infinities and huge values from
// hosts or files end at a range end instead of an undefined conversion.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace framework {

namespace paramconv {

// Truncates value toward zero into [lo, hi]; NaN gives lo.
inline int32_t truncateToIndex(double value, int32_t lo, int32_t hi)
{
    if (!(value >= static_cast<double>(lo)))
        return lo;
    if (value > static_cast<double>(hi))
        return hi;
    return static_cast<int32_t>(value);
}

// The nearest of the steps 0 .. range for a normalised value, computed as
// truncate ((0.5 / range + normalized) * range); out-of-range input clamps.
inline int32_t nearestStep(double normalized, int32_t range)
{
    if (range <= 0)
        return 0;
    const double r = static_cast<double>(range);
    return truncateToIndex((0.5 / r + normalized) * r, 0, range);
}

// Narrows a double to float; magnitudes beyond the float range become
// infinities (a plain conversion of those is undefined).
inline float narrowToFloat(double d)
{
    constexpr double maxFloat = static_cast<double>(std::numeric_limits<float>::max());
    if (d > maxFloat)
        return std::numeric_limits<float>::infinity();
    if (d < -maxFloat)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Reads a decimal number at text[pos]: optional sign, digits with an optional
// point and fraction, optional exponent. Returns the position after it, or pos
// when no number starts there (out is then untouched). Locale-independent.
inline size_t scanDecimal(const std::string& text, size_t pos, double& out)
{
    const size_t n = text.size();
    size_t i = pos;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return pos;
    bool negativeExponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        size_t expDigits = 0;
        while (j < n && text[j] >= '0' && text[j] <= '9') {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
        else
            negativeExponent = false;
    }
    const char* first = text.data() + pos;
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity of the number's sign, underflow zero.
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
        if (*first == '-')
            value = -value;
    } else if (result.ec != std::errc() || result.ptr != text.data() + i) {
        return pos;
    }
    out = value;
    return i;
}

} // namespace paramconv

} // namespace framework
