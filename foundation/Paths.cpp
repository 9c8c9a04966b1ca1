/*
 * Builds folder, file-name and registry-key texts purely by string work; nothing here looks at the
 * disk or the registry. The larger texts are assembled from the smaller helpers, so the separator
 * rules are kept in one place.
 */
#include "foundation/Paths.h"

namespace {
constexpr std::string_view kVendorName = "Veltrane";
}

std::string getResourceName(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

std::string addTrailingBackslash(std::string_view path) {
    std::string result(path);
    if (!result.empty() && result.back() != '\\') result.push_back('\\');
    return result;
}

std::string removeTrailingBackslash(std::string_view path) {
    // One backslash at most is removed: "C:\" becomes "C:", and a path ending in two keeps one.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return std::string(path);
}

std::string getFileName(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string getBaseName(std::string_view path) {
    // The folder goes first, because a dot in it could otherwise be taken for the extension:
    // "a.b\readme" would shrink to "a" instead of giving "readme".
    return getResourceName(getFileName(path));
}

std::string makeVendorFolder(std::string_view baseFolder, std::string_view name) {
    std::string result = addTrailingBackslash(baseFolder);
    result += kVendorName;
    result += '\\';
    result += name;
    result += '\\';
    return result;
}

std::string getVendorRegistryKey() {
    return "Software\\" + std::string(kVendorName);
}

std::string makeProductRegistryKey(std::string_view productName, std::int32_t majorVersion) {
    return getVendorRegistryKey() + "\\" + std::string(productName) + "\\" + std::to_string(majorVersion) + ".0";
}
