/*
 * Finds the user's shell folders and the program-files folder, builds the maker's folders from
 * them and creates folder chains. Lookups go from the shell to a fallback: application data falls
 * back to the program-files folder, which is read from the registry and has a fixed default of its
 * own. Paths are UTF-8 outside and become UTF-16 just for the Windows calls.
 */
#include "foundation/windows/Folders.h"

#include "foundation/Paths.h"
#include "foundation/TextEncoding.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

// A path that does not exist and a path that names a file both give false.
bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(utf8ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string getShellFolder(int csidl, bool& found) {
    found = false;
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &items) != S_OK || items == nullptr) return {};
    // SHGetPathFromIDListW takes no buffer size and expects room for MAX_PATH characters.
    wchar_t buffer[MAX_PATH + 1] = {};
    found = SHGetPathFromIDListW(items, buffer) != FALSE;
    IMalloc* shellMalloc = nullptr;
    if (SHGetMalloc(&shellMalloc) == S_OK && shellMalloc != nullptr) {
        // The shell allocated the item list, so its own allocator must free it, and only after the
        // path has been read from it.
        shellMalloc->Free(items);
        shellMalloc->Release();
    }
    buffer[MAX_PATH] = 0;
    return found ? utf16ToUtf8(buffer) : std::string();
}

} // namespace

bool createDirectories(std::string_view folder) {
    // Walk up to the first folder that exists, then create the missing ones downwards.
    std::vector<std::string> missing;
    std::string current(folder);
    // With only "C:\" present, "C:\a\b" collects "C:\a\b" and then "C:\a". Each pass cuts the path
    // at its last backslash, so the loop ends.
    while (!isFolder(current)) {
        current = removeTrailingBackslash(current);
        const std::size_t slash = current.rfind('\\');
        // Nothing is left to cut, as with "Z:" for a drive that does not exist.
        if (slash == std::string::npos) return false;
        missing.push_back(current);
        current.resize(slash);
    }
    // The list runs from deepest to shallowest, so it is walked backwards to make each parent
    // before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // A folder made by someone else meanwhile counts as made.
        if (!CreateDirectoryW(utf8ToUtf16(*it).c_str(), nullptr) && !isFolder(*it)) return false;
    }
    return true;
}

std::string getApplicationDataFolder() {
    bool found = false;
    std::string folder = getShellFolder(CSIDL_APPDATA, found);
    return found ? folder : getProgramFilesFolder();
}

std::string getDocumentsFolder() {
    bool found = false;
    std::string folder = getShellFolder(CSIDL_PERSONAL, found);
    return found ? folder : std::string("C:\\My Documents");
}

std::string getProgramFilesFolder() {
    std::string result = "C:\\Program Files";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return result;
    // The value need not end in a zero: one spare unit keeps the text terminated.
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD type = 0;
    // The size is in bytes and leaves out the spare unit, so the index computed from the returned
    // size is at most MAX_PATH.
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        buffer[size / sizeof(wchar_t)] = 0;
        result = utf16ToUtf8(buffer);
    }
    RegCloseKey(key);
    return result;
}

std::string getVendorAppDataFolder(std::string_view name) {
    return makeVendorFolder(getApplicationDataFolder(), name);
}

std::string getVendorDocumentsFolder(std::string_view name) {
    return makeVendorFolder(getDocumentsFolder(), name);
}
