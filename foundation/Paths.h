// Path and key texts. Paths are UTF-8 with backslashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A file name without its extension: everything from the last "." on is dropped.
std::string getResourceName(std::string_view fileName);

// The path with "\" appended, unless it is empty or already ends with "\".
std::string addTrailingBackslash(std::string_view path);
// The path without a final "\".
std::string removeTrailingBackslash(std::string_view path);
// The part after the last "\"; the whole path when it has none.
std::string getFileName(std::string_view path);
// The file name without folder and extension.
std::string getBaseName(std::string_view path);

// base\Veltrane\name\ (the maker's folder for one product below a user folder).
std::string makeVendorFolder(std::string_view baseFolder, std::string_view name);

// "Software\Veltrane"
std::string getVendorRegistryKey();
// "Software\Veltrane\<name>\<major>.0"
std::string makeProductRegistryKey(std::string_view productName, std::int32_t majorVersion);
