// The editor of the VST 2.4 face: the product window inside the host's window. Edit gestures of
// the window become automation calls for each host entry of a parameter, resize requests go to
// the host's "sizeWindow" or, failing that, to the host's windows directly.
#pragma once

#include <memory>

#include "hosts/vst2/sdk/AEffEditor.h"
#include "window/hostviews/ProductWindow.h"

namespace hosts { class Vst2PluginAdapter; }

namespace window {

class Vst2PluginEditor : public AEffEditor, public GenericPluginInterface::InterfaceListener {
public:
    explicit Vst2PluginEditor(hosts::Vst2PluginAdapter* adapter);
    ~Vst2PluginEditor() override;

    // The model's interface size.
    bool getRect(ERect** rect) override;
    // Opening while open only takes the new parent.
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() override { return systemWindow != nullptr; }
    // The window handles its own input and timers.
    void idle() override {}
    bool onKeyDown(VstKeyCode&) override { return false; }
    bool onKeyUp(VstKeyCode&) override { return false; }
    bool onWheel(float) override { return false; }
    bool setKnobMode(VstInt32) override { return false; }

    // GenericPluginInterface::InterfaceListener
    void beginEdit(int32_t index) override;
    void performEdit(int32_t index, float value) override;
    void endEdit(int32_t index) override;
    // VST 2 has no host context menus.
    void showHostContextMenu(int32_t, gui::Point) override {}
    bool handleHostCommand(int32_t code) override;
    bool requestResize(int32_t width, int32_t height) override;

    GenericPluginInterface* getWindow() const { return window.get(); }
    hosts::Vst2PluginAdapter* getAdapter() const { return adapter; }

protected:
    virtual std::unique_ptr<GenericPluginInterface> createInterface(void* parentWindow) = 0;
    // Tears the window down.
    virtual void destroyInterface(std::unique_ptr<GenericPluginInterface>& w) { w.reset(); }
    // The fallback when the host does not resize its window.
    virtual void resizeHostWindows(int32_t width, int32_t height) = 0;

    hosts::Vst2PluginAdapter* adapter;
    ERect rectangle{};
    std::unique_ptr<GenericPluginInterface> window;

private:
    void automateFromActiveAlias(int32_t index, float value);
};

class Vst2WindowsEditor : public Vst2PluginEditor {
public:
    // factory builds the window; graphicsMode -1 takes the shared "GraphicsAcceleration" setting.
    Vst2WindowsEditor(hosts::Vst2PluginAdapter* adapter, ProductWindowFactory factory, int graphicsMode = -1);
    ~Vst2WindowsEditor() override;

    bool requestResize(int32_t width, int32_t height) override;

protected:
    std::unique_ptr<GenericPluginInterface> createInterface(void* parentWindow) override;
    void destroyInterface(std::unique_ptr<GenericPluginInterface>& w) override;
    void resizeHostWindows(int32_t width, int32_t height) override;

private:
    ProductWindowFactory factory;
    int graphicsMode;
};

} // namespace window
