/*
 * Finds the binary of a VST 3 module, loads it and hands out its plug-in factory. Module keeps the
 * library loaded for its own lifetime, so the factory and what it created must be released before
 * the Module goes.
 */
#include "testhost/windows/Vst3Module.h"

#include <windows.h>

#include "hosts/vst3/sdk/Vst3Interfaces.h"

namespace vst3host {

namespace {
using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();
using ModuleProc = bool(PLUGIN_API*)();

std::wstring toWide(const std::string& text)
{
    if (text.empty()) return std::wstring();
    // The length -1 makes the count include the terminator: "abc" gives 4, and the resize below
    // trims it to 3. A failed conversion ends as an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(wcslen(out.c_str()));
    return out;
}
}  // namespace

std::string resolveBundle(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    // A path that does not exist comes back unchanged, and loading it then reports the failure.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const size_t slash = folder.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    return folder + "\\Contents\\x86_64-win\\" + name;
}

Module::~Module()
{
    if (handle != nullptr) {
        // ExitDll is optional and has to run while the library is still mapped.
        if (auto exitDll = reinterpret_cast<ModuleProc>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), "ExitDll"))))
            exitDll();
        FreeLibrary(static_cast<HMODULE>(handle));
    }
}

bool Module::load(const std::string& path, std::string& error)
{
    filePath = resolveBundle(path);
    HMODULE module = LoadLibraryW(toWide(filePath).c_str());
    if (module == nullptr) {
        error = "cannot load " + filePath;
        return false;
    }
    // Stored before the factory check, so the destructor unloads the library even when load()
    // returns false.
    handle = module;
    // InitDll is optional too and runs before the factory is first asked for; its result is not
    // checked.
    if (auto initDll = reinterpret_cast<ModuleProc>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")))) initDll();
    if (GetProcAddress(module, "GetPluginFactory") == nullptr) {
        error = "no GetPluginFactory in " + filePath;
        return false;
    }
    return true;
}

Steinberg::IPluginFactory* Module::getFactory() const
{
    if (handle == nullptr) return nullptr;
    auto get = reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), "GetPluginFactory")));
    return get ? get() : nullptr;
}

}  // namespace vst3host
