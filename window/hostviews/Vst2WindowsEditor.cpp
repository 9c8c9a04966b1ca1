/*
 * Connects a VST 2 host with the product window in both directions. The host's open and close
 * calls create and destroy the window through hooks that the Windows class fills in. Edit gestures
 * come back from the window with parameter indices and are translated into host entries, since one
 * parameter can have several. Resize requests try the host first and the Win32 windows second.
 */
#include "window/hostviews/Vst2WindowsEditor.h"

#include "framework/PluginParameter.h"
#include "hosts/vst2/Vst2PluginAdapter.h"
#include "window/hostviews/EditorWindow.h"

using namespace framework;
using namespace hosts;

namespace window {

Vst2PluginEditor::Vst2PluginEditor(Vst2PluginAdapter* adapter) : AEffEditor(adapter), adapter(adapter) {}

// The adapter closes the editor before it deletes it; a window still open goes with it.
Vst2PluginEditor::~Vst2PluginEditor() = default;

bool Vst2PluginEditor::getRect(ERect** rect)
{
    GenericPlugin* model = adapter->getModel();
    // The host gets a pointer to this member, so the rectangle stays readable as long as the
    // editor lives. Without a model it is empty.
    rectangle.top = 0;
    rectangle.left = 0;
    rectangle.bottom = VstInt16(model ? model->getInterfaceHeight() : 0);
    rectangle.right = VstInt16(model ? model->getInterfaceWidth() : 0);
    *rect = &rectangle;
    return true;
}

bool Vst2PluginEditor::open(void* parentWindow)
{
    systemWindow = parentWindow;
    if (window)
        return true;
    window = createInterface(parentWindow);
    return window != nullptr;
}

void Vst2PluginEditor::close()
{
    if (window)
        destroyInterface(window);
    // Does nothing after a hook that has already emptied the pointer, and covers one that has not.
    window.reset();
    systemWindow = nullptr;
}

void Vst2PluginEditor::beginEdit(int32_t index)
{
    // The qualified name calls the AudioEffectX version directly, bypassing any override in the
    // adapter; e is already a host entry.
    adapter->getHostTable().forEachEntry(index, [this](int32_t e) { adapter->AudioEffectX::beginEdit(e); });
    // The host receives the start value with the gesture.
    if (const AbstractPluginParameter* p = adapter->getModel()->getParameter(index))
        automateFromActiveAlias(index, p->getValue());
}

void Vst2PluginEditor::performEdit(int32_t index, float value) { automateFromActiveAlias(index, value); }

void Vst2PluginEditor::endEdit(int32_t index)
{
    adapter->getHostTable().forEachEntry(index, [this](int32_t e) { adapter->AudioEffectX::endEdit(e); });
}

void Vst2PluginEditor::automateFromActiveAlias(int32_t index, float value)
{
    const HostParameterTable& table = adapter->getHostTable();
    // The walk starts at the alias active for this value and follows the next links until an
    // invalid entry. Each entry gets the value converted to its own normalized range.
    for (int32_t e = table.findActiveAlias(index, value); table.isValidEntry(e); e = table.getEntry(e).next)
        adapter->setParameterAutomated(e, table.getEntryNormalizedValue(e, value));
}

bool Vst2PluginEditor::handleHostCommand(int32_t code)
{
    if (code != 1)
        return false;
    // The host's answer is dropped, so true means that the call was made.
    adapter->hostVendorSpecific(0, 0, nullptr, 0.0f);
    return true;
}

bool Vst2PluginEditor::requestResize(int32_t width, int32_t height)
{
    // The answer -1 means no, 0 means unknown and 1 means yes. A no skips sizeWindow, an unknown
    // tries it and falls back if it fails, and after a yes even a failed call ends here without
    // touching the host's windows.
    const VstInt32 support = adapter->canHostDo("sizeWindow");
    if (support != -1) {
        const bool resized = adapter->sizeWindow(width, height);
        if (resized || support != 0)
            return true;
    }
    resizeHostWindows(width, height);
    return true;
}

// ---- Windows

Vst2WindowsEditor::Vst2WindowsEditor(Vst2PluginAdapter* adapter, ProductWindowFactory factory, int graphicsMode)
    : Vst2PluginEditor(adapter), factory(factory), graphicsMode(graphicsMode)
{
}

Vst2WindowsEditor::~Vst2WindowsEditor()
{
    // Closing has to happen here: once the base destructor runs, a virtual call no longer reaches
    // this class's destroyInterface.
    if (window)
        hostviews::closeWindow(window);
}

std::unique_ptr<GenericPluginInterface> Vst2WindowsEditor::createInterface(void* parentWindow)
{
    return hostviews::openWindow(static_cast<HWND>(parentWindow), adapter->getModel(), this, factory, graphicsMode);
}

void Vst2WindowsEditor::destroyInterface(std::unique_ptr<GenericPluginInterface>& w) { hostviews::closeWindow(w); }

bool Vst2WindowsEditor::requestResize(int32_t width, int32_t height)
{
    // Held across both the host's sizeWindow call and the fallback.
    hostviews::GeometryChange change(window.get());
    return Vst2PluginEditor::requestResize(width, height);
}

void Vst2WindowsEditor::resizeHostWindows(int32_t width, int32_t height)
{
    hostviews::resizeHostWindows(hostviews::getWindowHandle(window.get()), width, height);
}

} // namespace window
