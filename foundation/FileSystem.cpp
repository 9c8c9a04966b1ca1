/*
 * Answers folder and file questions through std::filesystem, with failures reported as false
 * through error codes. The folder functions first drop a trailing backslash and refuse a path that
 * is then empty.
 */
#include "foundation/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/Paths.h"
#include "foundation/ReplacingFileStream.h"

namespace {
std::filesystem::path fileSystemPath(const std::string& path) { return pathFromUtf8(path); }
} // namespace

std::string toSystemPath(std::string path) {
#if !defined(_WIN32)
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

bool folderExists(const std::string& path) {
    const std::string folder = removeTrailingBackslash(path);
    if (folder.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(fileSystemPath(folder), ec);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(fileSystemPath(path), ec);
}

bool createFolders(const std::string& path) {
    const std::string folder = removeTrailingBackslash(path);
    if (folder.empty()) return false;
    const std::filesystem::path p = fileSystemPath(folder);
    std::error_code ec;
    // The error is not read here, since the check below decides: an existing folder gives true, a
    // plain file of that name gives false.
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}
