// Entry point of the plug-in library for VST 3 hosts.
#include <windows.h>

#include "hosts/vst3/Vst3Factory.h"
#include "hosts/vst3/sdk/Vst3Interfaces.h"
#include "plugin/Editors.h"

// The class factory: a new object on every call (one reference for the caller), null when the
// library is out of memory.
extern "C" __declspec(dllexport) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    try {
        installEditors();
        return createVst3Factory();
    } catch (...) {
        return nullptr;
    }
}
