// Module file paths and texts of a library's version block.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Names of the version-block values, by index.
enum VersionStringIndex {
    kCompanyName = 0,
    kFileDescription = 1,
    kFileVersion = 2,
    kLegalCopyright = 3,
    kProductName = 4,
    kProductVersion = 5,
    kComments = 6
};

// The module file's full path (null = the process's executable), not limited to MAX_PATH;
// empty when it cannot be read.
std::string getModulePath(HMODULE module);
// The plug-in library's full path.
std::string getPluginModulePath();

// A value of a file's version block (empty path = the plug-in library), read from the first
// translation's string table, else from the US English / Western table "040904E4".
// Empty when absent.
std::string readVersionString(int index, std::string_view path);
