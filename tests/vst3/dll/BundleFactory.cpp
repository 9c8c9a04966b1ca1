// The factory of the plug-in library's bundle, which the build lays out next to the tests.
#include <windows.h>

#include <memory>

#include "tests/vst3/conformance/Vst3Fixture.h"
#include "testhost/windows/Vst3Module.h"

namespace {
std::string bundlePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    std::string narrow;
    for (wchar_t c : folder) narrow.push_back(static_cast<char>(c));
    return narrow + "\\Orvella.vst3";
}
}  // namespace

Steinberg::IPluginFactory* acquireFactory()
{
    // Loaded once and kept for the whole program, as hosts keep a scanned module.
    static std::unique_ptr<vst3host::Module> module;
    if (!module) {
        module = std::make_unique<vst3host::Module>();
        std::string error;
        if (!module->load(bundlePath(), error)) return nullptr;
    }
    return module->getFactory();
}
