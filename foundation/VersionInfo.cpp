/*
 * Builds the product's display names, version suffix, date text and registry path from the texts
 * given to the constructor. The version is parsed once there, and the suffix and registry path
 * both derive from its major number.
 */
#include "foundation/VersionInfo.h"

#include <cstdio>

#include "foundation/Paths.h"

namespace {
constexpr const char* kVendorName = "Veltrane";
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
} // namespace

VersionInfo::VersionInfo(const std::string& productName, const std::string& productVersionText,
                         const std::string& copyright)
    : copyright(copyright), fullName(std::string(kVendorName) + " " + productName), productName(productName) {
    // The result can be ignored because parseVersion writes only on success, so a failure keeps
    // the member's default.
    parseVersion(productVersionText, version);
}

std::string VersionInfo::getVendorName() const {
    return kVendorName;
}

std::string VersionInfo::getVersionSuffix() const {
    // With firstMajorVersion at 1, major 1 gives an empty text and major 3 gives " 3".
    if (version.major <= firstMajorVersion) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, " %d", int(version.major));
    return text;
}

std::string VersionInfo::getDateText() const {
    // tm_mon counts from 0, and clamping it keeps the table index in range. An unset, all-zero
    // date reads "January 0, 1900".
    const int month = date.tm_mon < 0 ? 0 : (date.tm_mon > 11 ? 11 : date.tm_mon);
    return std::string(kMonthNames[month]) + " " + std::to_string(date.tm_mday) + ", " +
           std::to_string(static_cast<long long>(date.tm_year) + 1900);
}

std::string VersionInfo::getRegistryKeyPath() const {
    return makeProductRegistryKey(productName, version.major);
}
