/*
 * Lists the names in one folder that fit a wildcard pattern. The first next() call runs start(),
 * which reads the whole folder into entries, and later calls only step through that list, so a
 * file added afterwards does not show up. The mode picks either folders or everything else.
 */
#include "foundation/StdFileEnumerator.h"
#include "foundation/ReplacingFileStream.h"
#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
FileEnumerator* FileEnumerator::create(const std::string& pattern, uint32_t mode) {
    return new StdFileEnumerator(pattern, mode);
}
#endif

StdFileEnumerator::StdFileEnumerator(std::string pattern, uint32_t mode) : pattern(std::move(pattern)), mode(mode) {}

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool StdFileEnumerator::matches(const std::string& p, const std::string& n) {
    // Greedy match with one backtrack point for the last '*'.
    size_t pi = 0, ni = 0, star = std::string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || lowerAscii(p[pi]) == lowerAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ni;
        } else if (star != std::string::npos) {
            // Let the last '*' take one more character and try again. With "*ab" and "aab", 'b'
            // fails on the second 'a', so resume becomes 1 and "ab" then matches from there.
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

void StdFileEnumerator::start() {
    started = true;
    std::string folderPart, namePart;
    const size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string::npos) {
        folderPart = ".";
        namePart = pattern;
    } else {
        // The separator stays with the folder, so "/x*" searches "/" and not an empty path.
        folderPart = pattern.substr(0, cut + 1);
        namePart = pattern.substr(cut + 1);
    }
#ifndef _WIN32
    std::replace(folderPart.begin(), folderPart.end(), '\\', '/');
#endif
    if (namePart == "*.*") namePart = "*";  // as in the Win32 search: every name, with or without a point
    const std::filesystem::path folder = pathFromUtf8(folderPart);
    std::error_code ec;
    // A missing folder leaves entries empty, and next() then returns false at once.
    if (namePart.empty() || !std::filesystem::is_directory(folder, ec)) return;

    const bool wantFolders = mode == kFolders;
    if (wantFolders) {
        for (const char* dots : {".", ".."})
            if (matches(namePart, dots)) entries.emplace_back(dots);
    }
    std::filesystem::directory_iterator it(folder, ec), end;
    // An error while stepping ends the walk but keeps the names found so far.
    for (; !ec && it != end; it.increment(ec)) {
        const auto u8 = it->path().filename().u8string();
        std::string entryName(u8.begin(), u8.end());
        if (!matches(namePart, entryName)) continue;
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a folder.
        if (it->is_directory(typeError) == wantFolders) entries.push_back(std::move(entryName));
    }
}

bool StdFileEnumerator::next() {
    if (!started) start();
    if (nextEntry >= entries.size()) return false;
    name = entries[nextEntry++];
    return true;
}
