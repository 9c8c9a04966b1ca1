// Test library: keeps its module handle like the plug-in does and reports what it sees.
#include "foundation/windows/ModuleInfo.h"
#include "foundation/windows/PluginModule.h"
#include "foundation/windows/Resources.h"

#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) setPluginModule(instance);
    return TRUE;
}

// Copies the library's own path (as getPluginModulePath gives it) into the buffer; returns its
// length, or -1 when it does not fit.
extern "C" __declspec(dllexport) int orvellaTestPluginModulePath(char* buffer, int capacity) {
    const std::string path = getPluginModulePath();
    if (static_cast<int>(path.size()) >= capacity) return -1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

// Whether the library finds its own resource by file name.
extern "C" __declspec(dllexport) int orvellaTestHasResource(const char* fileName) {
    return resourceExists(fileName) ? 1 : 0;
}
