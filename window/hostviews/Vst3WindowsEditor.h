// The editor view of the VST 3 face: the product window inside the host's window, the host's
// parameter finder and the window's host editor. Gestures go to the controller's component
// handler, resize requests to the host's frame or, failing that, to the host's windows directly.
#pragma once

#include <memory>

#include "hosts/vst3/Vst3PluginController.h"
#include "window/hostviews/ProductWindow.h"

namespace window {

class Vst3PluginEditor : public Steinberg::Vst::EditorView,
                         public Steinberg::Vst::IParameterFinder,
                         public GenericPluginInterface::InterfaceListener,
                         public hosts::Vst3ControllerView {
public:
    explicit Vst3PluginEditor(hosts::Vst3PluginController* controller);
    ~Vst3PluginEditor() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(EditorView)

    // IPlugView. attached answers kResultFalse when the window cannot be made.
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    // IParameterFinder: the host parameter under a point of the view.
    Steinberg::tresult PLUGIN_API findParameter(Steinberg::int32 xPos, Steinberg::int32 yPos,
                                                Steinberg::Vst::ParamID& resultTag) override;

    void attachedToParent() override;
    void removedFromParent() override;
    // The controller goes first: the window closes and the view stays without controller.
    void controllerGone() override;
    // The view rectangle takes the model's interface size.
    void updateRect();

    // GenericPluginInterface::InterfaceListener
    void beginEdit(int32_t index) override;
    void performEdit(int32_t index, float value) override;
    void endEdit(int32_t index) override;
    void showHostContextMenu(int32_t index, gui::Point point) override;
    bool handleHostCommand(int32_t) override { return false; }
    bool requestResize(int32_t width, int32_t height) override;

    GenericPluginInterface* getWindow() const { return window.get(); }
    hosts::Vst3PluginController* getPluginController() const { return pluginController; }

protected:
    virtual std::unique_ptr<GenericPluginInterface> createInterface() = 0;
    virtual void destroyInterface(std::unique_ptr<GenericPluginInterface>& w) { w.reset(); }
    // The fallback without a frame that resizes; true when it did.
    virtual bool resizeHostWindows(int32_t, int32_t) { return false; }

    hosts::Vst3PluginController* pluginController;
    std::unique_ptr<GenericPluginInterface> window;
};

class Vst3WindowsEditor : public Vst3PluginEditor {
public:
    // A new view (one reference for the caller); graphicsMode -1 takes the shared
    // "GraphicsAcceleration" setting.
    static Steinberg::IPlugView* create(hosts::Vst3PluginController* controller, ProductWindowFactory factory,
                                        int graphicsMode = -1);
    ~Vst3WindowsEditor() override;

    // Only "HWND" parents.
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    bool requestResize(int32_t width, int32_t height) override;

protected:
    Vst3WindowsEditor(hosts::Vst3PluginController* controller, ProductWindowFactory factory, int graphicsMode);
    std::unique_ptr<GenericPluginInterface> createInterface() override;
    void destroyInterface(std::unique_ptr<GenericPluginInterface>& w) override;
    bool resizeHostWindows(int32_t width, int32_t height) override;

private:
    ProductWindowFactory factory;
    int graphicsMode;
};

} // namespace window
