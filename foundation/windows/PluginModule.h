// The plug-in library's module handle, kept by the DLL entry point.
#pragma once

#include <windows.h>

// Stores the module handle of the plug-in library (the DLL entry point calls it on attach).
void setPluginModule(HMODULE module);
// The stored handle, or the process's main module when none is stored.
HMODULE getPluginModule();
