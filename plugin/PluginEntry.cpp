// Entry points of the plug-in library: the Windows loader's DllMain and the VST 2.4 host's
// VSTPluginMain.
#include <windows.h>

#include <string>

#include "foundation/Paths.h"
#include "foundation/windows/ModuleInfo.h"
#include "foundation/windows/PluginModule.h"
#include "hosts/vst2/Vst2PluginAdapter.h"
#include "plugin/Editors.h"
#include "plugin/VisibleWindows.h"

using namespace hosts;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) setPluginModule(instance);
    return TRUE;
}

// A new plug-in instance for a VST 2.4 host; null for a host that gives no version.
VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    try {
        if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        installVisibleWindowProbe();
        installEditors();
        const uint32_t variant = Vst2PluginAdapter::parseVariant(getPluginModulePath());
        const std::string host = getFileName(getModulePath(nullptr));
        auto* effect = new Vst2PluginAdapter(audioMaster, variant, host);
        if (!effect->isReady()) {
            delete effect;
            return nullptr;
        }
        return effect->getAeffect();
    } catch (...) {
        return nullptr;
    }
}
