#pragma once

#include <cstdint>
#include <string>

// A product version such as "2.01 beta 3 (press preview)".
struct VersionNumber {
    int32_t beta = 0;          // 0 for a release
    int32_t major = 1;         // at least 1
    int32_t minor = 0;         // one decimal digit
    bool pressPreview = false; // a preview build for the press
    int32_t patch = 0;         // one decimal digit

    friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
};

// "<major>.<minor><patch>", then " beta <n>" when beta > 0, then " (press preview)". [any]
std::string formatVersion(const VersionNumber& version);

// Reads "2.01", "3.12 beta 4", "2.0 press" and the like. Returns false and leaves the version
// unchanged when the text gives no major version of at least 1 or no minor version. [any]
bool parseVersion(const std::string& text, VersionNumber& version);
