// The MIDI-learn overlay: dims the window, redraws every bound control above the dimming, shows
// an instruction bar with a Close button, and marks each control that has a MIDI controller with
// a bubble holding the controller number. Clicking a control selects it for learning.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/Button.h"
#include "gui/Dialog.h"

namespace gui {
class Bitmap;
class ImageLabel;
class Text;
class ValueControl;
}

namespace window {

class GenericPluginInterface;

class AbstractMidiLearnController : public gui::Overlay {
public:
    explicit AbstractMidiLearnController(gui::UserInterface& ui) : gui::Overlay(ui) {}
    // Renews the selection after controls were re-bound.
    virtual void applyPendingAssignment() = 0;
    // The controller map changed.
    virtual void refreshAssignments() = 0;
    // MIDI arrived: repaints when the selected control's controller changed.
    virtual void refreshIfChanged() = 0;
};

class MidiLearnController : public AbstractMidiLearnController {
public:
    static constexpr const char* kDefaultIdleText = "Click a control to activate it for MIDI Learn mode";
    static constexpr const char* kDefaultPromptText = "Move a slider/knob on your MIDI controller to associate it to: ";
    static const gui::Color kSelectionColour;
    static constexpr int kSelectionThickness = 2;
    static constexpr int kMarkerBorder = 16;

    // Throws EResource when the bubble image is missing.
    MidiLearnController(GenericPluginInterface& window, gui::Button::Style* buttonStyle,
                        gui::Button::Style* removeButtonStyle, const std::string& barImageName,
                        const std::string& bubbleImageName);
    ~MidiLearnController() override;

    Property<gui::Point> closeButtonInset{this, gui::Point()};
    Property<std::string> idleText{this, std::string(kDefaultIdleText)};
    Property<std::string> promptText{this, std::string(kDefaultPromptText)};
    Property<gui::Point> markerTextOffset{nullptr, gui::Point()};
    Property<gui::Point> removeButtonOffset{nullptr, gui::Point()};

    void addLearnControl(gui::ValueControl* control);
    void selectControl(int index);
    // Looks up the selected control's controller; true when it changed.
    bool refreshAssignment();

    void applyPendingAssignment() override;
    void refreshAssignments() override;
    void refreshIfChanged() override;

    void propertyChanged(const void* property) override;
    int getAlphaAt(gui::Point point) override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void paint(gui::Canvas& canvas) override;

    gui::ImageLabel& getLabel() const { return *label; }
    gui::Button& getCloseButton() const { return *closeButton; }
    gui::Button& getRemoveButton() const { return *removeButton; }
    int getSelectedIndex() const { return selectedIndex; }
    int getShownController() const { return shownController; }
    const std::vector<gui::ValueControl*>& getLearnControls() const { return learnControls; }
    // The text of the bar.
    std::string getBarText() const;
    // What the bubble of learn control i reads: its controller number, "-" when it is selected
    // without one, "" when it has no bubble.
    std::string getMarkerText(int index) const;

protected:
    // A deleted learn control leaves the list; a selection on it ends.
    void controlRemoved(int index, gui::Control* control) override;

private:
    void showIdle();
    void onCloseClicked(NotifyEvent::Argument);
    void onRemoveClicked(NotifyEvent::Argument);
    void placeCloseButton();
    void drawMarker(gui::Canvas& canvas, int index);
    // The lowest controller assigned to the parameter, or -1.
    static int findController(int32_t parameter);

    gui::Button* closeButton = nullptr;
    gui::ImageLabel* label = nullptr;
    GenericPluginInterface& window;
    std::unique_ptr<gui::Bitmap> markerImage;
    std::unique_ptr<gui::Text> markerText;
    int selectedIndex = -1;
    int shownController = -1;
    std::vector<gui::ValueControl*> learnControls;
    gui::Button* removeButton = nullptr;
};

} // namespace window
