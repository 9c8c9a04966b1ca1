// Folder creation and the user's and the maker's folders. Paths are UTF-8 with backslashes.
#pragma once

#include <string>
#include <string_view>

// True when the folder exists afterwards; missing parent folders are created first. A path that
// names an existing file, or a drive that does not exist, gives false.
bool createDirectories(std::string_view folder);

// The user's application-data folder (CSIDL_APPDATA); the program-files folder when unknown.
std::string getApplicationDataFolder();
// The user's documents folder (CSIDL_PERSONAL); "C:\My Documents" when unknown.
std::string getDocumentsFolder();
// The machine's program-files folder; "C:\Program Files" when unknown.
std::string getProgramFilesFolder();

// <application data>\Veltrane\<name>\ and <documents>\Veltrane\<name>\ .
std::string getVendorAppDataFolder(std::string_view name);
std::string getVendorDocumentsFolder(std::string_view name);
