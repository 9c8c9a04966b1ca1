// The piano-roll strip under the EQ display: the keyboard on the display's frequency axis with a
// marker for each band in use on the key of its note. Markers are picked and dragged from key to
// key (the frequency snaps to whole notes); a double click on an empty key makes a band there; a
// drag that starts on an empty key goes to the EQ display. [ui]
#pragma once
#include <cstdint>
#include <vector>

#include "editor/EQController.h"
#include "editor/OrvellaInterface.h"
#include "gui/Animation.h"
#include "window/ParameterValueDisplay.h"
#include "window/displays/PianoDisplay.h"

namespace editor {

class OrvellaInterface::OrvellaPianoDisplay : public window::PianoDisplay, public window::ParameterValueDisplay::Listener {
public:
    using EQController = editor::EQController;

    enum DragState : int { Hover = 0, CreatedBand = 1, DraggingBands = 2, PressedOnKey = 3 };
    // A press on an empty key that moves further than this (px) becomes a drag on the EQ display.
    static constexpr int kDragThreshold = 4;

    OrvellaPianoDisplay(gui::UserInterface& ui, EQController& display);
    ~OrvellaPianoDisplay() override;

    // The band's marker in local coordinates; empty for a band not in use.
    gui::Rect markerRect(EQController::Curve& band);
    // The band whose marker holds the point; the higher-frequency band where markers overlap.
    EQController::Curve* markerAt(gui::Point point);
    void setHoveredBand(EQController::Curve* band);
    void beginKeyDrag();
    // phase 1 snaps hz to its note and sends it to the host; other phases are passed on.
    void setBandFrequency(int phase, EQController::Curve& band, float hz);
    static float snapToNote(float hz);

    EQController::Curve* getHoveredBand() const { return hoveredBand; }
    int getDragState() const { return dragState; }
    int getHighlight(int band) const { return highlightValues[band]; }

    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onMouseExit() override;
    void onMouseDrag(gui::Point point, std::uint32_t mods) override;
    void onMouseUp(int button, gui::Point point, std::uint32_t mods) override;
    void paint(gui::Canvas& canvas) override;
    void renderMask(gui::Bitmap* bitmap) override;

    // ParameterValueDisplay::Listener: the window's answers, with the display placed beside the
    // hovered marker.
    bool isItemEditable(window::ParameterValueDisplay& display, int item) override;
    bool parseValueText(window::ParameterValueDisplay& display, int item, const std::string& text, float& value) override;
    void setValue(window::ParameterValueDisplay& display, int item, float value) override;
    void placeValueDisplay(window::ParameterValueDisplay& display) override;

private:
    static constexpr int kBands = EQController::kBandCount;

    framework::AbstractPluginParameter* frequencyParameter(const EQController::Curve& band) const {
        return band.parameters[EQController::Frequency];
    }

    EQController::Curve* hoveredBand = nullptr;
    gui::AnimatedToggle highlights[kBands];
    int highlightValues[kBands];
    EQController& display;
    gui::Point pressPoint;
    int dragState = Hover;
    float dragStartX[kBands] = {};
    // The bands whose edits the key drag began: they, and only they, get the moves and the ends,
    // so that every begin sent to the host is ended even if the selection changes meanwhile.
    std::vector<int> draggedBands;
};

} // namespace editor
