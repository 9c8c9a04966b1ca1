// Folder and file checks on the system's UTF-8 paths ("\" separators; "/" is used in their place
// off Windows).
#pragma once

#include <string>

// The path as the file system wants it.
std::string toSystemPath(std::string path);
bool folderExists(const std::string& path);
bool fileExists(const std::string& path);
// Creates the folder and its missing parents; true when the folder exists afterwards.
bool createFolders(const std::string& path);
