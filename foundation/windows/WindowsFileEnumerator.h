// Lists folder entries through FindFirstFileW / FindNextFileW.
#pragma once
#include "foundation/FileEnumerator.h"
#include <windows.h>
#include <string>

class WindowsFileEnumerator : public FileEnumerator {
public:
    // pattern: UTF-8, e.g. a folder path ending in "\*"; mode kFolders lists folders
    // ("." and ".." included when the pattern matches them), any other mode the rest.
    WindowsFileEnumerator(std::string pattern, uint32_t mode);
    ~WindowsFileEnumerator() override;
    WindowsFileEnumerator(const WindowsFileEnumerator&) = delete;
    WindowsFileEnumerator& operator=(const WindowsFileEnumerator&) = delete;

    bool next() override;
    std::string getName() override { return name; }

private:
    bool wanted(const WIN32_FIND_DATAW& entry) const;

    std::string name;
    std::string pattern;
    uint32_t mode;
    HANDLE search = nullptr;
};
