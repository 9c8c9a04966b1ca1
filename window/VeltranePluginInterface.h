// The maker's common window layer: the looks of what the framework creates itself (background,
// animator rate, dialog and overlay buttons, lights, dialog frame, value display, help hint,
// MIDI-learn overlay) and the About dialog. Product windows derive from it.
#pragma once

#include "gui/Button.h"
#include "gui/Light.h"
#include "window/GenericDialog.h"
#include "window/GenericPluginInterface.h"

namespace gui {
class ImageLabel;
class MultiLabel;
}

namespace window {

class VeltranePluginInterface : public GenericPluginInterface {
public:
    static constexpr int kAnimatorRate = 15;
    // Windows narrower than this get the short MIDI-learn prompt.
    static constexpr int kNarrowWindowWidth = 700;
    static constexpr const char* kShortMidiLearnPrompt = "Move a MIDI control to associate it to: ";

    // Takes ownership of the user interface.
    VeltranePluginInterface(gui::UserInterface* userInterface, framework::GenericPlugin* model,
                            InterfaceListener* interfaceListener);
    ~VeltranePluginInterface() override;

    // The branded look of a framework label.
    virtual void styleLabel(gui::MultiLabel& label);
    // Called by the product window at the end of its constructor, after features are set:
    // makes the help hint and finishes the window.
    virtual void createHelpHint();
    // Draws the product's background; empty here.
    virtual void renderBackground() {}

    // Puts the help hint's right edge under the Help button (or at the window's right edge).
    void positionHelpHint();

    void showAboutDialog() override;
    gui::ImageLabel* getHelpHintLabel() override { return helpHintLabel; }
    void onLayoutChanged() override;

    gui::Button::Style& getDialogButtonStyle() const { return *dialogButtonStyle; }
    gui::Button::Style& getRemoveButtonStyle() const { return *removeButtonStyle; }
    GenericDialog::Style& getDialogStyle() const { return *dialogStyle; }
    gui::Light::Style& getLightStyle() const { return *lightStyle; }

protected:
    AbstractMidiLearnController* createMidiLearnController() override;

    // Components of the user interface: they go with it.
    gui::Button::Style* dialogButtonStyle = nullptr;
    gui::Button::Style* removeButtonStyle = nullptr;
    GenericDialog::Style* dialogStyle = nullptr;
    gui::ImageLabel* helpHintLabel = nullptr;
    gui::Light::Style* lightStyle = nullptr;
};

} // namespace window
