// Named RT_RCDATA resources of the plug-in library.
#pragma once

#include <windows.h>

#include <istream>
#include <memory>
#include <string_view>

// The resource named getResourceName(fileName) in the plug-in module, or null.
HRSRC findModuleResource(std::string_view fileName);
bool resourceExists(std::string_view fileName);
// A binary input stream over a copy of the resource's bytes; throws EResource when it is missing.
std::unique_ptr<std::istream> openResourceStream(std::string_view fileName);
