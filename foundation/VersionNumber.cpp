/*
 * Converts a version to text and back. Printing puts minor and patch side by side without a
 * separator, and parsing relies on that by reading one character for each.
 */
#include "foundation/VersionNumber.h"

#include "foundation/ValueText.h"

#include <string_view>

std::string formatVersion(const VersionNumber& version)
{
    std::string text = intToString(version.major) + "." + intToString(version.minor) + intToString(version.patch);
    if (version.beta > 0)
        text += " beta " + intToString(version.beta);
    if (version.pressPreview)
        text += " (press preview)";
    return text;
}

bool parseVersion(const std::string& text, VersionNumber& version)
{
    const std::string_view all(text);
    int32_t major = -1;
    int32_t minor = 0;
    int32_t patch = 0;

    const std::size_t dot = all.find('.');
    // This branch needs at least two characters after the point; "2.0" has one, so the whole text
    // is scanned for its major number.
    if (dot != std::string_view::npos && dot + 2 < all.size()) {
        if (!scanInteger(all.substr(0, dot), major))
            major = -1;
        // Minor and patch are one digit each: "2.01" is 2, 0, 1.
        if (!scanInteger(all.substr(dot + 1, 1), minor))
            minor = -1;
        // In "2.0 press" the patch position holds a blank, which counts as patch 0.
        if (!scanInteger(all.substr(dot + 2, 1), patch))
            patch = 0;
    } else if (!scanInteger(all, major)) {
        major = -1;
    }

    int32_t beta = 0;
    const std::size_t betaAt = all.find("beta ");
    // At most two characters are read after "beta ", so 99 is the highest beta number.
    if (betaAt != std::string_view::npos && !scanInteger(all.substr(betaAt + 5, 2), beta))
        beta = 0;

    // A bad patch or beta falls back to 0, but a bad major or minor rejects the text before
    // anything is written.
    if (major < 1 || minor < 0)
        return false;
    version.major = major;
    version.minor = minor;
    version.patch = patch;
    version.beta = beta;
    version.pressPreview = all.find("press") != std::string_view::npos;
    return true;
}
