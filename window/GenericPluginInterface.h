// The common base of every plug-in window: joins the plug-in model, the window's user interface
// and the host editor. Binds value controls to parameters and turns every user edit into a host
// gesture (begin, perform, end); the model's values come back from the host, never from here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotifyEvent.h"
#include "framework/GenericPlugin.h"
#include "gui/Color.h"
#include "gui/Geometry.h"
#include "gui/UserInterface.h"
#include "gui/ValueControl.h"
#include "window/LayoutBuilder.h"
#include "window/ParameterValueDisplay.h"
#include "window/PresetMenuItem.h"

namespace framework { class AbstractPluginParameter; }

namespace gui {
class Animator;
class Bitmap;
class Button;
class Control;
class Dialog;
class ImageLabel;
class Light;
class Menu;
class PopupMenu;
}

namespace window {

class AbstractMidiLearnController;
class ComponentPresetHandler;

class GenericPluginInterface : public framework::GenericPlugin::Listener,
                               public gui::UserInterface::Listener,
                               public PresetListener,
                               public ParameterValueDisplay::Listener,
                               public gui::ValueControlListener,
                               public PropertyOwner {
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
    GenericPluginInterface(gui::UserInterface* userInterface, framework::GenericPlugin* model,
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
    void onHintText(const std::string& text) override;

    // ---- chrome: self-posted events, header buttons, hints, MIDI learn and window size

    // Events the window posts to itself.
    enum InterfaceEvent : int32_t {
        kOpenUrlEvent = -1,
        kOpenHelpFileEvent = -2,
        kDeleteDialogEvent = -3,
        kRefreshMidiLearnEvent = -4,
        kApplyInterfaceSizeEvent = -5,
        kAddUndoStepEvent = -6,
    };
    // Roles of the standard buttons; slot 8 has none.
    enum HeaderButton : int {
        Undo = 0,
        Redo = 1,
        Compare = 2,
        Copy = 3,
        PreviousPreset = 4,
        PresetName = 5,
        NextPreset = 6,
        Help = 7,
        MidiLearn = 9,
        Midi = 10,
        Options = 11,
        InterfaceSize = 12,
        kHeaderButtonCount = 13,
    };
    // Flags of showHint: shown even with help hints off; pinned until clicked.
    enum HintFlags : uint32_t { HintForce = 1, HintPin = 2 };
    // Host command of the Options button.
    static constexpr int32_t kOptionsCommand = 1;
    static constexpr int kDisabledOpacity = 90;
    static constexpr int kMidiLightFlashMs = 250;
    // Height the size menu keeps free below a layout on the largest screen.
    static constexpr int32_t kScreenHeightReserve = 165;
    static const char* const kWelcomeHint;
    static const char* const kCannotResizeHint;

    // The shell services the window uses: the platform's unless a test replaced them (null
    // members: the platform's again).
    struct PlatformServices {
        // Opens a file or web address with the shell.
        void (*shellOpen)(const std::string& pathOrAddress) = nullptr;
        // The installed help file, "" when there is none.
        std::string (*getHelpFilePath)() = nullptr;
    };
    static void setPlatformServices(const PlatformServices& services);
    static const PlatformServices& getPlatformServices();

    Property<bool> midiLearnActive{this, false};
    // Fired with the window after every change of midiLearnActive.
    NotifyEvent midiLearnChanged;
    void propertyChanged(const void* property) override;

    void registerHeaderButton(int role, gui::Button* button);
    gui::Button* getHeaderButton(int role) const;
    void onHeaderButtonClicked(NotifyEvent::Argument button);
    void updateStateButtons();
    virtual void refreshPresetLabel();
    virtual void updatePresetLabel();
    // Loads the preset before (-1) or after (+1) the current one; the preset actions fill it in.
    virtual void loadNeighbourPreset(int direction);

    void showHint(const std::string& text, uint32_t flags);
    void pinHelpHint();
    virtual void resetHelpHint();
    virtual void hideHelpHint();
    void showWelcomeHint();
    virtual gui::ImageLabel* getHelpHintLabel() { return nullptr; }

    virtual void onMidiActivity();
    void setMidiLight(gui::Light* light) { midiLight = light; }
    gui::Light* getMidiLight() const { return midiLight; }
    AbstractMidiLearnController* getMidiLearnOverlay() const { return midiLearnOverlay; }
    int32_t getLastTouchedParameter() const { return lastTouchedParameter; }
    void setLastTouchedParameter(int32_t index) { lastTouchedParameter = index; }

    void onRootResized(NotifyEvent::Argument = 0);
    // Brings the root to the model's interface size through the host; from any thread.
    void applyInterfaceSize();
    void updateSizeMenu();

    // Stores the address and opens it on the UI thread; only http and https addresses.
    void openUrl(const std::string& url);
    // 0 the maker's home page, 1 its support page, "" otherwise.
    virtual std::string getUrl(int index);
    const std::string& getStoredUrl() const { return storedUrl; }
    // Posts the opening of the help file.
    void openHelpFile();
    // The dialog asks to go: it is deleted on the UI thread (a later request replaces nothing).
    void closeDialog(gui::Dialog* dialog);
    gui::Dialog* getPendingDialog() const { return pendingDialog; }
    virtual void showAboutDialog() {}
    virtual void onLayoutChanged() {}
    // Called once at the end of construction of the branded layer.
    void onWindowReady();

    // The window's three menus; each is rebuilt by its builder when it opens.
    gui::PopupMenu* getPresetMenu() const { return presetMenu.get(); }
    gui::PopupMenu* getMidiMenu() const { return midiMenu.get(); }
    gui::PopupMenu* getHelpMenu() const { return helpMenu.get(); }
    virtual void buildPresetMenu(NotifyEvent::Argument = 0);
    virtual void buildMidiMenu(NotifyEvent::Argument = 0);
    virtual void buildHelpMenu(NotifyEvent::Argument = 0);

    // gui::ValueControlListener
    int getLinkedValueChange(gui::ValueControl& control, int delta) override;
    void valueControlEdited(gui::ValueControl& control, int phase, int delta) override;

    // Binding. A null control unbinds the parameter's current one; the tag has no effect here.
    virtual void attachControl(framework::AbstractPluginParameter* parameter, gui::ValueControl* control, int32_t tag = -1);
    virtual void detachControl(framework::AbstractPluginParameter* parameter, gui::ValueControl* control);
    // Links parameter directly behind the parameter of control.
    virtual void linkParameter(framework::AbstractPluginParameter* parameter, gui::ValueControl* control, uint32_t mode);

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
    // The typed value along one chain of linked parameters.
    void applyTypedChain(int32_t index, float value);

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
    framework::GenericPlugin* getModel() const { return model; }
    InterfaceListener* getInterfaceListener() const { return interfaceListener; }
    gui::ValueControl* getControl(int32_t index) const;
    const ParameterLink& getLink(int32_t index) const { return links[size_t(index)]; }
    ParameterLink& getLink(int32_t index) { return links[size_t(index)]; }
    int32_t getParameterCount() const { return int32_t(controls.size()); }

    // ---- menus and presets

    // One learned controller of the MIDI menu's "Clear" list: "<cc>: <name>"; choosing it
    // unassigns that controller.
    class MidiMenuItem : public gui::MenuItem {
    public:
        MidiMenuItem(GenericPluginInterface* window, int32_t controller, const std::string& name);
        void onSelected() override;
        int32_t getController() const { return controller; }

    private:
        GenericPluginInterface* window;
        int32_t controller;
    };

    // PresetListener: loads through the model; one undo step, or the load message.
    void loadPreset(const framework::Preset& preset) override;
    void loadPreviousPreset();
    void loadNextPreset();
    // Over the current preset's file (nothing without one).
    virtual void savePreset();
    virtual void savePresetAs();
    virtual void savePresetAsDefault();
    // Writes parameters first .. first + count - 1 (first -1: all); the save message on failure.
    bool savePresetToFile(const framework::Preset& preset, int32_t first, int32_t count);
    virtual void changePresetFolder();
    void openOtherPreset();
    void restoreFactoryPresets();

    // Loads a preset file into one item of a component collection of the model.
    virtual bool loadComponentPreset(const framework::Preset& preset, uint32_t version, int32_t collection, int32_t item);
    // Runs after a component preset menu was built; the product window adds its items.
    virtual void extendComponentPresetMenu(int32_t /*collection*/, int32_t /*item*/, gui::Menu& /*menu*/) {}
    // Null outside the model's collections.
    ComponentPresetHandler* getComponentPresetHandler(int32_t collection, int32_t item) const;

    static const char* const kPresetLoadError;
    static const char* const kPresetSaveError;
    static const char* const kRestoreQuestion;
    static const char* const kRestoreError;

    uint32_t features = 0;
    // Receive the MIDI messages the processor echoes; not owned.
    std::vector<framework::MidiMessageReceiver*> midiReceivers;
    // Places the controls the product window creates.
    LayoutBuilder layoutBuilder;

    // Hides the value display unless the user types into it or points at it (then it hides after
    // the edit), as its hide timer does.
    void hideValueDisplayUnlessUsed();

protected:
    // Hooks of MIDI-learn mode: the overlay to open (null: none), and a look at it before it opens.
    virtual AbstractMidiLearnController* createMidiLearnController() { return nullptr; }
    virtual void configureMidiLearnOverlay(AbstractMidiLearnController& /*overlay*/) {}
    virtual void onStatesChanged() {}
    virtual void onDisplayLayoutChanged() {}
    virtual void pullDisplayData(NotifyEvent::Argument);

private:
    void handleControlEdit(gui::ValueControl& control, int32_t index, int phase, int delta);
    void captureLink(int32_t q, gui::ValueControl* headControl, framework::AbstractPluginParameter* head, bool& headCaptured);
    bool validIndex(int32_t index) const { return index >= 0 && index < int32_t(controls.size()); }

    // Menus and presets.
    void createComponentPresetHandlers();
    void loadAdjacentPreset(int32_t direction);
    void showSaveError(const std::string& path);
    std::vector<std::vector<std::unique_ptr<ComponentPresetHandler>>> componentPresetHandlers;

    // Declared first so that it goes last: it deletes the control tree.
    std::unique_ptr<gui::UserInterface> ui;
    std::unique_ptr<gui::Animator> animator;
    std::string backgroundImageName;
    std::vector<std::unique_ptr<gui::Bitmap>> images;
    std::vector<ParameterLink> links;
    std::vector<gui::ValueControl*> controls;
    // Learns when a bound control is deleted, so that no entry of controls is left dangling.
    class ControlWatch;
    std::unique_ptr<ControlWatch> controlWatch;
    void forgetControl(gui::Component* control);
    InterfaceListener* interfaceListener;
    framework::GenericPlugin* model;
    // One flag per parameter (and a last one for "all"): set while its parameters-changed
    // notice waits in the queue, so a host automating faster than the window draws queues one
    // refresh per parameter, not one per change. [any]
    int32_t noticeFlagCount;
    std::unique_ptr<std::atomic<bool>[]> noticePending;
    std::atomic<bool>* pendingFlag(int32_t index) const;
    ParameterValueDisplay* valueDisplay = nullptr;
    bool attached = false;

    // Chrome.
    void setMidiLearnMode(bool on);
    void openHelpFileNow();
    void onHelpHintClicked(NotifyEvent::Argument);
    // Posts one overlay refresh while the MIDI-learn overlay is open.
    void requestOverlayRefresh();
    void applyBackgroundImage();
    std::unique_ptr<gui::PopupMenu> presetMenu, midiMenu, helpMenu;
    gui::Button* headerButtons[kHeaderButtonCount] = {};
    gui::Dialog* pendingDialog = nullptr;
    AbstractMidiLearnController* midiLearnOverlay = nullptr;
    int32_t lastTouchedParameter = -1;
    gui::Light* midiLight = nullptr;
    std::string storedUrl;
    gui::Color presetLabelColour{0, 0, 0, 0};
    bool overlayRefreshPending = false;
};

} // namespace window
