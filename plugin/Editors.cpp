/*
 * Connects the window code to the plug-in adapters through function pointers, so that the adapters
 * can open an editor without naming its class. Both editor factories pass on the same
 * createProductWindow.
 */
#include "plugin/Editors.h"

#include "foundation/windows/Resources.h"
#include "gui/ImageSource.h"
#include "gui/windows/WindowsInterface.h"
#include "hosts/vst2/Vst2PluginAdapter.h"
#include "hosts/vst3/Vst3PluginController.h"
#include "window/hostviews/Vst2WindowsEditor.h"
#include "window/hostviews/Vst3WindowsEditor.h"

using namespace hosts;
using namespace window;

namespace {

// The window's images are resources of the library; a missing one is an empty image.
std::unique_ptr<std::istream> openImageResource(std::string_view name)
{
    // An exception from the lookup or the opening ends here and becomes the same null as a missing
    // resource.
    try {
        return resourceExists(name) ? openResourceStream(name) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

AEffEditor* createVst2Editor(Vst2PluginAdapter* adapter) { return new Vst2WindowsEditor(adapter, &createProductWindow); }

Steinberg::IPlugView* createVst3Editor(Vst3PluginController* controller)
{
    return Vst3WindowsEditor::create(controller, &createProductWindow);
}

} // namespace

// The VST 2 and VST 3 entry points both run this before they make an object, so it may run
// repeatedly with the same functions.
void installEditors()
{
    gui::setImageOpener(&openImageResource);
    gui::setImageFailureReporter(&gui::reportImageFailureToDebugger);
    Vst2PluginAdapter::setEditorFactory(&createVst2Editor);
    Vst3PluginController::setEditorFactory(&createVst3Editor);
}
