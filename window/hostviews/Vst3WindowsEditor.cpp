/*
 * Presents the product window as a VST 3 view. Attaching and removing the view create and destroy
 * the window through hooks that the Windows class implements. Sizes from the host pass through the
 * model to the root control and the view rectangle, while the window's own requests offer the
 * model's size to the host's frame. Edit gestures reach the host through the controller. The
 * controller may disappear before the view, so its pointer is cleared then and tested before use.
 */
#include "window/hostviews/Vst3WindowsEditor.h"

#include <algorithm>
#include <cstring>

#include "gui/RootControl.h"
#include "hosts/HostParameterTable.h"
#include "hosts/vst3/Vst3PluginController.h"
#include "window/hostviews/EditorWindow.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace framework;
using namespace hosts;

namespace window {

Vst3PluginEditor::Vst3PluginEditor(Vst3PluginController* controller)
    : EditorView(controller), pluginController(controller)
{
    // Gives the view the model's size from the start, so that the host can ask for it before
    // attaching.
    updateRect();
}

Vst3PluginEditor::~Vst3PluginEditor()
{
    // Gives back the reference held on the host's frame.
    setFrame(nullptr);
    if (pluginController)
        pluginController->removeEditor(this);
}

tresult PLUGIN_API Vst3PluginEditor::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // The parameter finder is tried first; other interface ids are left to the base view.
    if (queryAs<IParameterFinder>(this, iid, obj))
        return kResultOk;
    return EditorView::queryInterface(iid, obj);
}

void Vst3PluginEditor::updateRect()
{
    GenericPlugin* model = pluginController ? pluginController->getModel() : nullptr;
    // Without a model the view keeps its last rectangle.
    if (!model)
        return;
    ViewRect r;
    r.right = model->getInterfaceWidth();
    r.bottom = model->getInterfaceHeight();
    setRect(r);
}

tresult PLUGIN_API Vst3PluginEditor::attached(void* parent, FIDString type)
{
    // The base call stores the parent and runs attachedToParent, which builds the window. Success
    // without a window therefore means that building failed: the parent is forgotten and the host
    // is told that the view is not attached.
    const tresult result = EditorView::attached(parent, type);
    if (result != kResultOk || window)
        return result;
    systemWindow = nullptr;
    return kResultFalse;
}

void Vst3PluginEditor::attachedToParent()
{
    // The window is built before the base class reports the attachment to the controller.
    if (!window && pluginController)
        window = createInterface();
    EditorView::attachedToParent();
}

void Vst3PluginEditor::removedFromParent()
{
    if (window)
        destroyInterface(window);
    window.reset();
    EditorView::removedFromParent();
}

void Vst3PluginEditor::controllerGone()
{
    // The window goes first, while the controller and its model are still reachable, because
    // closing stores the window's state in the model. Only then are the pointers cleared.
    removedFromParent();
    systemWindow = nullptr;
    pluginController = nullptr;
    // The controller is being destroyed: its reference is not given back.
    controller = nullptr;
}

tresult PLUGIN_API Vst3PluginEditor::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    // A true result also proves that the controller and the model exist, so neither is tested
    // again below.
    if (canResize() != kResultTrue)
        return kResultFalse;
    GenericPlugin* model = pluginController->getModel();
    // The model keeps the size within its limits; the window takes the size the model keeps.
    model->setInterfaceSize(newSize->getWidth(), newSize->getHeight());
    if (window)
        if (gui::RootControl* root = window->getUserInterface().getRootControl()) {
            // The render thread may be drawing the tree.
            gui::RootControl::MessageScope lock(*root);
            root->setSize(model->getInterfaceWidth(), model->getInterfaceHeight());
        }
    // Copies the size the model kept, which may differ from newSize, into the view's rectangle.
    updateRect();
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginEditor::setFrame(IPlugFrame* frame)
{
    // The new reference is taken before the old one is released; if the same frame is set again,
    // the other order could destroy it in between.
    if (frame)
        frame->addRef();
    if (plugFrame)
        plugFrame->release();
    plugFrame = frame;
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginEditor::canResize()
{
    GenericPlugin* model = pluginController ? pluginController->getModel() : nullptr;
    return model && model->isInterfaceResizable() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3PluginEditor::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr || canResize() != kResultTrue)
        return kResultFalse;
    GenericPlugin* model = pluginController->getModel();
    // Within the sizes the model keeps, so that the host's frame and the window agree.
    const int32 minimumWidth = model->getMinimumWidth(), minimumHeight = model->getMinimumHeight();
    // std::clamp needs a lower bound that is not above the upper one, hence the inner max: with a
    // minimum of 400 and a maximum of 0, the width becomes 400. With limits 400 and 1200, a
    // request for 1500 becomes 1200.
    const int32 width = std::clamp(rect->getWidth(), minimumWidth, std::max(minimumWidth, model->getMaximumWidth()));
    const int32 height =
        std::clamp(rect->getHeight(), minimumHeight, std::max(minimumHeight, model->getMaximumHeight()));
    // The left and top edges stay where the host put them; only the size is corrected.
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultTrue;
}

tresult PLUGIN_API Vst3PluginEditor::findParameter(int32 xPos, int32 yPos, ParamID& resultTag)
{
    if (!window || !pluginController)
        return kResultFalse;
    // A negative index means that no parameter lies at this point; it must not be used for a table
    // lookup.
    const int32_t index = window->getParameterIndexAt(gui::Point{xPos, yPos});
    // Host parameters are the table's entries: the first one stands for the parameter.
    const int32_t entry = index < 0 ? -1 : pluginController->getHostTable()->getFirstEntry(index);
    if (entry < 0)
        return kResultFalse;
    resultTag = static_cast<ParamID>(entry);
    return kResultOk;
}

void Vst3PluginEditor::beginEdit(int32_t index)
{
    if (!pluginController)
        return;
    // The qualified call bypasses any override in the controller. endEdit walks the same entries,
    // so each gesture that is begun gets its matching end.
    pluginController->getHostTable()->forEachEntry(
        index, [this](int32_t e) { pluginController->EditController::beginEdit(static_cast<ParamID>(e)); });
}

void Vst3PluginEditor::performEdit(int32_t index, float value)
{
    if (pluginController)
        pluginController->notifyHost(index, value);
}

void Vst3PluginEditor::endEdit(int32_t index)
{
    if (!pluginController)
        return;
    pluginController->getHostTable()->forEachEntry(
        index, [this](int32_t e) { pluginController->EditController::endEdit(static_cast<ParamID>(e)); });
}

void Vst3PluginEditor::showHostContextMenu(int32_t index, gui::Point point)
{
    if (!pluginController || !window)
        return;
    gui::RootControl* root = window->getUserInterface().getRootControl();
    if (!root)
        return;
    // The host's menu runs a modal loop; the render thread must not wait for it.
    gui::RootControl::GuiLockReleaser unlocked(*root);
    // A host without this interface has no context menu to offer, and the request ends quietly.
    IPtr<IComponentHandler3> handler = queryInterfaceOf<IComponentHandler3>(pluginController->getComponentHandler());
    if (!handler)
        return;
    const int32_t entry = index < 0 ? -1 : pluginController->getHostTable()->getFirstEntry(index);
    const ParamID id = static_cast<ParamID>(entry);
    // A null id asks for the host's general menu instead of one for a parameter. The -1 converted
    // into id above is never passed on.
    if (IContextMenu* menu = handler->createContextMenu(this, entry < 0 ? nullptr : &id)) {
        menu->popup(point.x, point.y);
        // createContextMenu hands over a reference, which is released once the menu has closed.
        menu->release();
    }
}

bool Vst3PluginEditor::requestResize(int32_t width, int32_t height)
{
    // The host is offered the model's current size; width and height serve only the fallback,
    // which runs when there is no frame or the frame refuses.
    updateRect();
    if (plugFrame) {
        ViewRect r = getRect();
        if (plugFrame->resizeView(this, &r) == kResultOk)
            return true;
    }
    return resizeHostWindows(width, height);
}

// ---- Windows

IPlugView* Vst3WindowsEditor::create(Vst3PluginController* controller, ProductWindowFactory factory,
                                     int graphicsMode)
{
    // A view without a model would have neither a size nor anything to show, so none is made.
    if (!controller || !controller->getModel())
        return nullptr;
    try {
        return new Vst3WindowsEditor(controller, factory, graphicsMode);
    } catch (...) {
        // No exception may cross into the host; null tells it that there is no view.
        return nullptr;
    }
}

Vst3WindowsEditor::Vst3WindowsEditor(Vst3PluginController* controller, ProductWindowFactory factory,
                                     int graphicsMode)
    : Vst3PluginEditor(controller), factory(factory), graphicsMode(graphicsMode)
{
}

Vst3WindowsEditor::~Vst3WindowsEditor()
{
    // The window must be closed at this level, since the base destructor can no longer call this
    // class's destroyInterface.
    if (window)
        hostviews::closeWindow(window);
}

tresult PLUGIN_API Vst3WindowsEditor::isPlatformTypeSupported(FIDString type)
{
    // The null test has to precede strcmp, which requires a valid string.
    return type && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kNotImplemented;
}

std::unique_ptr<GenericPluginInterface> Vst3WindowsEditor::createInterface()
{
    // Reached only from attachedToParent, which has already checked the controller; the system
    // window is the parent passed to attached.
    return hostviews::openWindow(static_cast<HWND>(getSystemWindow()), pluginController->getModel(), this, factory,
                                 graphicsMode);
}

void Vst3WindowsEditor::destroyInterface(std::unique_ptr<GenericPluginInterface>& w) { hostviews::closeWindow(w); }

tresult PLUGIN_API Vst3WindowsEditor::onSize(ViewRect* newSize)
{
    // The presentation lock is taken before the base method takes the root's message lock; other
    // code that needs both should keep this order.
    hostviews::GeometryChange change(window.get());
    return Vst3PluginEditor::onSize(newSize);
}

bool Vst3WindowsEditor::requestResize(int32_t width, int32_t height)
{
    // A host may call onSize from inside resizeView. That takes the same lock again on this
    // thread, which works because the mutex is recursive.
    hostviews::GeometryChange change(window.get());
    return Vst3PluginEditor::requestResize(width, height);
}

bool Vst3WindowsEditor::resizeHostWindows(int32_t width, int32_t height)
{
    hostviews::resizeHostWindows(hostviews::getWindowHandle(window.get()), width, height);
    return true;
}

} // namespace window
