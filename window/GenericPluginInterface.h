// The common base of every plug-in window: joins the plug-in model, the window's user interface
// and the host editor. Binds value controls to parameters and turns every user edit into a host
// gesture (begin, perform, end); the model's values come back from the host, never from here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotifyEvent.h"
#include "framework/GenericPlugin.h"
#include "gui/Geometry.h"
#include "gui/UserInterface.h"
#include "gui/ValueControl.h"
#include "window/LayoutBuilder.h"
#include "window/ParameterValueDisplay.h"

class AbstractPluginParameter;

namespace gui {
class Animator;
class Bitmap;
class Control;
}

class GenericPluginInterface : public GenericPlugin::Listener,
                               public gui::UserInterface::Listener,
                               public ParameterValueDisplay::Listener,
                               public gui::ValueControlListener {
public:
    // The host editor's side.
    class InterfaceListener {
    public:
        virtual void beginEdit(int32_t index) = 0;
        virtual void performEdit(int32_t index, float value) = 0;
        virtual void endEdit(int32_t index) = 0;
        virtual void showHostContextMenu(int32_t /*index*/, gui::Point /*point*/) {}
        // A command for the host (1: the maker's vendor-specific call); true when handled.
        virtual bool handleHostCommand(int32_t /*code*/) { return false; }
        // Asks the host to give the window this size; true when the window may take it.
        virtual bool requestResize(int32_t /*width*/, int32_t /*height*/) { return false; }

    protected:
        ~InterfaceListener() = default;
    };

    // How a linked parameter follows the one in front of it.
    enum LinkMode : uint32_t { LinkFollow = 0, LinkControlSteps = 1, LinkScaled = 2 };

    struct ParameterLink {
        int32_t next = -1;
        int32_t previous = -1;
        // A parameter value (scaled) or a control position in steps (control steps).
        float startValue = 0.0f;
        bool captured = false;
        uint32_t mode = LinkFollow;
    };

    enum Feature : uint32_t { FeatureMidiEnable = 1, FeatureRefreshAll = 2, FeatureComponentDisplays = 4 };

    // Takes ownership of the user interface.
    GenericPluginInterface(gui::UserInterface* userInterface, GenericPlugin* model,
                           InterfaceListener* interfaceListener, const std::string& backgroundImageName);
    virtual ~GenericPluginInterface();
    GenericPluginInterface(const GenericPluginInterface&) = delete;
    GenericPluginInterface& operator=(const GenericPluginInterface&) = delete;

    // Leaves the model and waits until no notice runs; once is enough. A derived window calls
    // it first in its destructor, before its own members go.
    void detachFromModel();
    // Puts the window's own state (beyond parameters) into the model; the editors call it
    // before they destroy the window.
    virtual void storeExtraState() {}

    // GenericPlugin::Listener
    CriticalSection* getUserInterfaceLock() override;
    void pluginNotification(int32_t code, int32_t argument) override;

    // gui::UserInterface::Listener
    void onInterfaceEvent(int32_t code, int32_t data) override;
    void onHintText(const std::string& /*text*/) override {}

    // gui::ValueControlListener
    int getLinkedValueChange(gui::ValueControl& control, int delta) override;
    void valueControlEdited(gui::ValueControl& control, int phase, int delta) override;

    // Binding. A null control unbinds the parameter's current one; the tag has no effect here.
    virtual void attachControl(AbstractPluginParameter* parameter, gui::ValueControl* control, int32_t tag = -1);
    virtual void detachControl(AbstractPluginParameter* parameter, gui::ValueControl* control);
    // Links parameter directly behind the parameter of control.
    virtual void linkParameter(AbstractPluginParameter* parameter, gui::ValueControl* control, uint32_t mode);

    // ParameterValueDisplay::Listener: item i >= 1 stands for entry i - 1.
    bool isItemEditable(ParameterValueDisplay& display, int item) override;
    bool parseValueText(ParameterValueDisplay& display, int item, const std::string& text, float& value) override;
    void setValue(ParameterValueDisplay& display, int item, float value) override;
    void placeValueDisplay(ParameterValueDisplay& display) override;
    // Places control beside the anchor (root coordinates) on side 0 left, 1 right, 2 above,
    // 3 below, flipping once when it does not fit and clamped into bounds.
    void placeBeside(gui::Control& control, const gui::Rect& anchor, int side, int gap, const gui::Rect& bounds);
    // A typed value for a parameter and its chain, one gesture per parameter.
    void applyTypedValue(int32_t index, float value);

    // Hooks the control's pointer events to the value display.
    void registerControl(gui::Control* control);
    virtual void onControlEntered(NotifyEvent::Argument control);
    virtual void onControlExited(NotifyEvent::Argument control);
    void onControlDoubleClicked(NotifyEvent::Argument control);
    void onControlRightClicked(NotifyEvent::Argument control);
    ParameterValueDisplay* getValueDisplay() const { return valueDisplay; }

    // The gesture path of displays that edit without a value control: 0 begin, 1 change, 2 end.
    void notifyParameterEdit(int32_t phase, int32_t index, float value);
    void addUndoStep();
    virtual void onParameterChanged(int32_t index);
    void refreshAllParameters();
    bool refreshControl(int32_t index);
    void updateLinkedMixedState(int32_t index);
    // The parameter of the deepest control under a point in root coordinates, or -1.
    virtual int32_t getParameterIndexAt(gui::Point point);

    // Owned; its tick pulls display data.
    void setAnimator(gui::Animator* newAnimator);
    gui::Animator* getAnimator() const { return animator.get(); }

    // Loads "<name>.png" for each name into the window's image list, in order.
    void loadImages(const std::vector<std::string>& names);
    gui::Bitmap* getImage(size_t index) const { return index < images.size() ? images[index].get() : nullptr; }

    gui::UserInterface& getUserInterface() const { return *ui; }
    GenericPlugin* getModel() const { return model; }
    InterfaceListener* getInterfaceListener() const { return interfaceListener; }
    gui::ValueControl* getControl(int32_t index) const;
    const ParameterLink& getLink(int32_t index) const { return links[size_t(index)]; }
    ParameterLink& getLink(int32_t index) { return links[size_t(index)]; }
    int32_t getParameterCount() const { return int32_t(controls.size()); }

    uint32_t features = 0;
    // Receive the MIDI messages the processor echoes; not owned.
    std::vector<MidiMessageReceiver*> midiReceivers;
    // Places the controls the product window creates.
    LayoutBuilder layoutBuilder;

protected:
    virtual void onStatesChanged() {}
    virtual void onDisplayLayoutChanged() {}
    virtual void pullDisplayData(NotifyEvent::Argument);

private:
    void hideValueDisplayUnlessUsed();
    void handleControlEdit(gui::ValueControl& control, int32_t index, int phase, int delta);
    void captureLink(int32_t q, gui::ValueControl* headControl, AbstractPluginParameter* head, bool& headCaptured);
    bool validIndex(int32_t index) const { return index >= 0 && index < int32_t(controls.size()); }

    // Declared first so that it goes last: it deletes the control tree.
    std::unique_ptr<gui::UserInterface> ui;
    std::unique_ptr<gui::Animator> animator;
    std::string backgroundImageName;
    std::vector<std::unique_ptr<gui::Bitmap>> images;
    std::vector<ParameterLink> links;
    std::vector<gui::ValueControl*> controls;
    InterfaceListener* interfaceListener;
    GenericPlugin* model;
    ParameterValueDisplay* valueDisplay = nullptr;
    bool attached = false;
};
