/*
 * Reduces booleans, integers and doubles to text, so that a derived class needs just one
 * serializeString for all of them. The value and its default are both formatted, passed through
 * that call, and whatever text comes back is parsed into the result. The same path therefore
 * serves reading and writing.
 */
#include "foundation/SettingSerializer.h"

#include <charconv>
#include <system_error>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string formatSettingDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end comes from result.ptr. The shortest form of
    // a double needs at most 24 characters.
    return std::string(buffer, result.ptr);
}

bool parseSettingDouble(const std::string& text, double& value) {
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && isBlank(*first)) ++first;
    // from_chars does not accept a leading "+", so it is skipped here. "+5" gives 5, while "+-5"
    // keeps its plus and is refused instead of being read as -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed);
    // Out-of-range numbers are refused too: the writer never stores one.
    if (result.ec != std::errc() || result.ptr != last) return false;
    // Assigned only after a complete parse, so a refused text leaves the caller's variable
    // unchanged.
    value = parsed;
    return true;
}

bool SettingSerializer::serializeBool(const std::string& name, bool value, bool defaultValue) {
    return serializeInt(name, value ? 1 : 0, defaultValue ? 1 : 0) != 0;
}

double SettingSerializer::serializeDouble(const std::string& name, double value, double defaultValue) {
    const std::string text = serializeString(name, formatSettingDouble(value), formatSettingDouble(defaultValue));
    double result = 0.0;
    return parseSettingDouble(text, result) ? result : defaultValue;
}

std::int32_t SettingSerializer::serializeInt(const std::string& name, std::int32_t value, std::int32_t defaultValue) {
    const std::string text = serializeString(name, std::to_string(value), std::to_string(defaultValue));
    // Like one "%d" item: leading blanks, an optional sign, digits; the rest is ignored.
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && isBlank(*first)) ++first;
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    std::int32_t result = 0;
    const auto parsed = std::from_chars(first, last, result);
    // "12abc" gives 12, while "abc", an empty text or "99999999999" gives the default. Here an
    // empty text differs from serializeDouble, where it gives 0.
    return parsed.ec == std::errc() ? result : defaultValue;
}

std::string SettingSerializer::syncString(const std::string& name, const std::string& value) {
    return serializeString(name, value, value);
}
