// Loads the test libraries built next to the test program and points the plug-in module at one.
#pragma once

#include "foundation/Paths.h"
#include "foundation/TextEncoding.h"
#include "foundation/windows/ModuleInfo.h"
#include "foundation/windows/PluginModule.h"

#include <windows.h>

#include <string>

inline std::string testProgramFolder() {
    const std::string exe = getModulePath(nullptr);
    return exe.substr(0, exe.rfind('\\') + 1);
}

// Full path of a test library next to the program ("orvella_testres" -> ...\orvella_testres.dll).
inline std::string testLibraryPath(const std::string& name) {
    return testProgramFolder() + name + ".dll";
}

// A loaded library, freed at the end of its scope.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& path) : handle(LoadLibraryW(utf8ToUtf16(path).c_str())) {}
    ~LoadedLibrary() {
        if (handle != nullptr) FreeLibrary(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE get() const { return handle; }
    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }

private:
    HMODULE handle;
};

// Makes a module the plug-in module for the scope.
class PluginModuleScope {
public:
    explicit PluginModuleScope(HMODULE module) { setPluginModule(module); }
    ~PluginModuleScope() { setPluginModule(nullptr); }
    PluginModuleScope(const PluginModuleScope&) = delete;
    PluginModuleScope& operator=(const PluginModuleScope&) = delete;
};

// A folder below the temporary folder that no other test program uses; removed by the caller.
inline std::string uniqueTempFolder(const std::string& tag) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    return addTrailingBackslash(utf16ToUtf8(temp)) + "orvella_" + tag + "_" + std::to_string(GetCurrentProcessId()) +
           "_" + std::to_string(GetTickCount());
}
