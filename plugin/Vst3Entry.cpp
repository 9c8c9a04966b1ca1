// Entry point of the plug-in library for VST 3 hosts.
#include <windows.h>

#include "hosts/vst3/Vst3Factory.h"
#include "hosts/vst3/sdk/Vst3Interfaces.h"
#include "plugin/Editors.h"

using namespace hosts;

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

// Module entry points that Windows VST 3 hosts call around the factory: after loading the library
// and before unloading it. Everything the library holds is made when it is first asked for and
// owned by DllMain's module or the objects the factory made, so there is nothing to set up here,
// and nothing to release that a host might still be using.
extern "C" __declspec(dllexport) bool InitDll()
{
    return true;
}

extern "C" __declspec(dllexport) bool ExitDll()
{
    return true;
}
