// The help file's path (from the product's machine-wide key) and opening files or web pages.
#pragma once

#include <string>
#include <string_view>

class VersionInfo;

// Reads the REG_SZ value "HelpFileName" of the product's key under HKEY_LOCAL_MACHINE into the
// process-wide help-file path; empty when absent.
void loadHelpFileName(const VersionInfo& versionInfo);
std::string getHelpFilePath();

// Opens a file or web address with the shell's default verb.
void shellOpen(std::string_view pathOrAddress);
