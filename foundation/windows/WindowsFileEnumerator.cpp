/*
 * Steps through a Windows file search, one wanted entry per call of next. The search handle
 * doubles as state: null before the first call, INVALID_HANDLE_VALUE once opening failed,
 * otherwise open until destruction.
 */
#include "foundation/windows/WindowsFileEnumerator.h"
#include "foundation/TextEncoding.h"

FileEnumerator* FileEnumerator::create(const std::string& pattern, uint32_t mode) {
    return new WindowsFileEnumerator(pattern, mode);
}

WindowsFileEnumerator::WindowsFileEnumerator(std::string pattern, uint32_t mode)
    : pattern(std::move(pattern)), mode(mode) {}

WindowsFileEnumerator::~WindowsFileEnumerator() {
    if (search && search != INVALID_HANDLE_VALUE) FindClose(search);
}

bool WindowsFileEnumerator::wanted(const WIN32_FIND_DATAW& entry) const {
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder == (mode == kFolders);
}

bool WindowsFileEnumerator::next() {
    WIN32_FIND_DATAW entry;
    if (!search) {
        search = FindFirstFileW(utf8ToUtf16(pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return false;
    } else {
        // A failed first search stays failed.
        if (search == INVALID_HANDLE_VALUE || !FindNextFileW(search, &entry)) return false;
    }
    // The pattern matches files and folders alike, so entries of the other kind are passed over
    // here; name changes only when a wanted one turns up.
    while (!wanted(entry)) {
        if (!FindNextFileW(search, &entry)) return false;
    }
    name = utf16ToUtf8(entry.cFileName);
    return true;
}
