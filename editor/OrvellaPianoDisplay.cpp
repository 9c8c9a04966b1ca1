/*
 * Puts band markers on the keys of their notes and turns presses on them into frequency edits sent
 * to the window. Painting, hit testing and the value display's placement all take positions from
 * markerRect, so they agree. onMouseDown chooses dragState, which decides what onMouseDrag does,
 * and onMouseUp closes the edits and returns to Hover. An edit has three phases: 0 begins it, 1
 * carries a value and 2 ends it, with draggedBands remembering which bands were begun.
 */
#include "editor/OrvellaPianoDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/PianoNotes.h"
#include "framework/PluginParameter.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Gradient.h"
#include "gui/RootControl.h"
#include "window/GenericPluginInterface.h"

using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

using editor::EQController;
using OrvellaPianoDisplay = OrvellaInterface::OrvellaPianoDisplay;

namespace {

constexpr int kMarkerOffAlpha = 128;
constexpr int kMarkerOnAlpha = 255;
constexpr int kHeight = 52;
// A white key's marker centre sits this far above the bottom.
constexpr int kWhiteMarkerRise = 32;

// State shares the values array with the frequency, so it is rounded to a whole number before it
// is compared with the enum.
bool isUnused(const EQController::Curve& band) {
    return std::lround(band.values[EQController::State]) == long(ItemEnableState::Unused);
}

} // namespace

// 1000 Hz gives 83.2, so note 83, and comes back as about 987.77 Hz. Zero or a negative frequency
// gives note 0, about 8.18 Hz.
float OrvellaPianoDisplay::snapToNote(float hz) { return piano::snapToNote(hz); }

OrvellaPianoDisplay::OrvellaPianoDisplay(gui::UserInterface& ui, EQController& d)
    : window::PianoDisplay(ui), display(d) {
    gui::Animator* animator = display.getWindow().getAnimator();
    for (int i = 0; i < kBands; ++i) {
        highlightValues[i] = kMarkerOffAlpha;
        gui::AnimatedToggle& t = highlights[i];
        t.animator = animator;
        t.control = this;
        t.flags = gui::AnimatedToggle::kRepaint;
        t.offValue = kMarkerOffAlpha;
        t.onValue = kMarkerOnAlpha;
        // The toggle works on this array element by address and paint reads the same element, so
        // the array must stay in place while the animator can run.
        t.target = &highlightValues[i];
    }
    lowFrequency = display.lowFrequency.get();
    highFrequency = display.highFrequency.get();
    margin = display.margin.get();
    // This also sets the row of markers on black keys: 52 * 0.3 = 15.6, cut to 15. Markers on
    // white keys are centred on row 52 - 32 = 20.
    blackKeyLength = 0.3f;
    setSize(display.getWidth(), kHeight);
    setY(display.getPosition().bottom - kHeight);
    anchors = gui::AnchorLeft | gui::AnchorRight | gui::AnchorBottom;
}

// The window's animator goes before the control tree and takes the highlight animations with it.
OrvellaPianoDisplay::~OrvellaPianoDisplay() = default;

gui::Rect OrvellaPianoDisplay::markerRect(EQController::Curve& band) {
    if (isUnused(band) || !band.peakBitmap) return gui::Rect{0, 0, 0, 0};
    // The bitmaps are refreshed before their size is read, so that the rectangle fits the bitmap
    // paint draws next.
    band.refreshHandleBitmaps();
    // The band keeps its frequency as log2 of Hz: a value of about 9.966 is 1000 Hz.
    const float hz = std::exp2(band.values[EQController::Frequency]);
    const int note = piano::frequencyNote(hz);
    const gui::Rect key = getKeyRect(note);
    const int w = band.peakBitmap->getWidth(), h = band.peakBitmap->getHeight();
    const int cx = (key.left + key.right) / 2;
    const int cy = isWhiteKey(note) ? getHeight() - kWhiteMarkerRise : int(float(getHeight()) * blackKeyLength);
    const int left = cx - w / 2, top = cy - h / 2;
    return gui::Rect{left, top, left + w, top + h};
}

EQController::Curve* OrvellaPianoDisplay::markerAt(gui::Point p) {
    std::vector<int> sorted;
    display.getSortedBands(sorted);
    // Reverse of the paint order, so the marker drawn on top is the one picked. The empty
    // rectangle of an unused band fails the half-open test for every point.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        EQController::Curve& band = display.curve(*it);
        const gui::Rect r = markerRect(band);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return &band;
    }
    return nullptr;
}

void OrvellaPianoDisplay::setHoveredBand(EQController::Curve* band) {
    if (band != hoveredBand) {
        if (hoveredBand) highlights[hoveredBand->index].set(false);
        if (band) highlights[band->index].set(true);
        hoveredBand = band;
    }
    // Runs even when the band has not changed, so each call sets up the value display again;
    // without a hovered band it is only hidden, unless in use.
    ParameterValueDisplay* values = display.getWindow().getValueDisplay();
    if (!values) return;
    display.getWindow().hideValueDisplayUnlessUsed();
    if (hoveredBand) values->addParameter(this, frequencyParameter(*hoveredBand));
}

// Begins an edit for each selected band that has a frequency parameter and at once sends its
// snapped frequency, so a press without movement already puts the band on its note.
void OrvellaPianoDisplay::beginKeyDrag() {
    GenericPluginInterface& window = display.getWindow();
    draggedBands.clear();
    std::vector<int> sorted;
    display.getSortedBands(sorted);
    for (int b : sorted) {
        EQController::Curve& band = display.curve(b);
        AbstractPluginParameter* p = frequencyParameter(band);
        if (!band.selected || !p) continue;
        draggedBands.push_back(b);
        window.notifyParameterEdit(0, p->getIndex(), 0.0f);
        const float hz = std::exp2(band.values[EQController::Frequency]);
        setBandFrequency(1, band, hz);
        // Measured from the snapped note, the value just sent, so later moves start at the key's
        // own position.
        dragStartX[b] = frequencyToX(snapToNote(hz));
    }
    dragState = DraggingBands;
}

void OrvellaPianoDisplay::setBandFrequency(int phase, EQController::Curve& band, float hz) {
    AbstractPluginParameter* p = frequencyParameter(band);
    if (!p) return;
    GenericPluginInterface& window = display.getWindow();
    if (phase != 1) {
        window.notifyParameterEdit(phase, p->getIndex(), 0.0f);
        return;
    }
    // Clamping follows snapping, so at the ends of the parameter's range the value sent may lie
    // between notes.
    const float v = std::clamp(window::log2Hz(snapToNote(hz)), p->getMinimum(), p->getMaximum());
    window.notifyParameterEdit(1, p->getIndex(), v);
    if (ParameterValueDisplay* values = window.getValueDisplay()) values->refresh(false);
}

void OrvellaPianoDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    window::PianoDisplay::onMouseDown(button, point, mods);
    if (button != gui::LeftButton) return;
    pressPoint = point;
    if (hoveredBand) {
        display.selectedBand = hoveredBand->index;
        beginKeyDrag();
    } else if (mods & gui::ModDoubleClick) {
        // The row of 0 on the gain axis makes the new band start without boost or cut, wherever on
        // the key the click fell.
        const int zeroRow = int(display.gainAxis().row(0.0f));
        const int b = display.createBandAt(gui::Point(point.x, zeroRow), EQController::FromPiano,
                                            StereoPlacement::Stereo);
        // A negative index means no band was made; the hover and the drag state are then left
        // alone.
        if (b >= 0) {
            display.selectedBand = b;
            setHoveredBand(&display.curve(b));
            dragState = CreatedBand;
        }
    } else {
        dragState = PressedOnKey;
    }
}

void OrvellaPianoDisplay::onMouseDrag(gui::Point point, std::uint32_t mods) {
    window::PianoDisplay::onMouseDrag(point, mods);
    // Either axis is enough: 4 px still counts as a click, 5 px as a drag.
    const bool moved =
        std::abs(point.x - pressPoint.x) > kDragThreshold || std::abs(point.y - pressPoint.y) > kDragThreshold;
    switch (dragState) {
    case PressedOnKey:
        if (moved) {
            // The state is reset before the EQ display takes over the drag, so this strip does not
            // go on treating the press as its own.
            dragState = Hover;
            gui::Control::transferDrag(*this, display, pressPoint, point, mods);
        }
        break;
    case CreatedBand:
        if (moved) beginKeyDrag();
        break;
    case DraggingBands: {
        // The distance is taken from the press point, not from the last move, so snapping errors
        // do not add up and slow drags still reach the next key.
        const int dx = point.x - pressPoint.x;
        for (int b : draggedBands) setBandFrequency(1, display.curve(b), xToFrequency(dragStartX[b] + float(dx)));
        break;
    }
    default:
        setHoveredBand(markerAt(point));
        break;
    }
}

void OrvellaPianoDisplay::onMouseUp(int button, gui::Point point, std::uint32_t mods) {
    window::PianoDisplay::onMouseUp(button, point, mods);
    if (dragState == DraggingBands) {
        GenericPluginInterface& window = display.getWindow();
        for (int b : draggedBands)
            if (AbstractPluginParameter* p = frequencyParameter(display.curve(b)))
                window.notifyParameterEdit(2, p->getIndex(), 0.0f);
        draggedBands.clear();
        // One undo step covers all the dragged bands, added after each of their edits has ended.
        window.addUndoStep();
    }
    dragState = Hover;
}

void OrvellaPianoDisplay::onMouseExit() {
    window::PianoDisplay::onMouseExit();
    setHoveredBand(nullptr);
}

void OrvellaPianoDisplay::paint(gui::Canvas& canvas) {
    window::PianoDisplay::paint(canvas);
    std::vector<int> sorted;
    display.getSortedBands(sorted);
    for (int b : sorted) {
        EQController::Curve& band = display.curve(b);
        if (!band.peakBitmap) continue;
        // markerRect may refresh the bitmap, so it has to run before the bitmap is drawn.
        const gui::Rect r = markerRect(band);
        if (r.right <= r.left) continue;
        canvas.blit(*band.peakBitmap, r, gui::Point(), highlightValues[b]);
    }
}

void OrvellaPianoDisplay::renderMask(gui::Bitmap* bitmap) {
    if (!bitmap || getHeight() <= 0) return;
    bitmap->setSize(getWidth(), getHeight());
    bitmap->clear();
    // Alpha climbs from 0 to full over the first quarter of the gradient and stays full for the
    // rest.
    gui::Gradient gradient;
    gradient.addStop(gui::Color(0, 0, 0, 0), 0.0f);
    gradient.addStop(gui::Color(0, 0, 0, 255), 0.25f);
    gradient.addStop(gui::Color(0, 0, 0, 255), 1.0f);
    bitmap->fillGradient(bitmap->getBounds(), gradient, 3);
}

bool OrvellaPianoDisplay::isItemEditable(ParameterValueDisplay& d, int item) {
    return display.getWindow().isItemEditable(d, item);
}

bool OrvellaPianoDisplay::parseValueText(ParameterValueDisplay& d, int item, const std::string& text, float& value) {
    return display.getWindow().parseValueText(d, item, text, value);
}

void OrvellaPianoDisplay::setValue(ParameterValueDisplay& d, int item, float value) {
    display.getWindow().setValue(d, item, value);
}

void OrvellaPianoDisplay::placeValueDisplay(ParameterValueDisplay& d) {
    if (!hoveredBand) return;
    GenericPluginInterface& window = display.getWindow();
    // The window's own placement runs first, and placeBeside then has the last word on the
    // position.
    window.placeValueDisplay(d);
    gui::Rect anchor = markerRect(*hoveredBand);
    const int markerHeight = anchor.bottom - anchor.top;
    // Raises the top to that of a black key's marker, so the display does not jump between key
    // colours. With a marker 20 high, a white key's top of 10 becomes 5.
    anchor.top = std::min(anchor.top, int(float(getHeight()) * blackKeyLength - float(markerHeight / 2)));
    const gui::Point offset = getRootOffset();
    anchor = gui::Rect{anchor.left + offset.x, anchor.top + offset.y, anchor.right + offset.x, anchor.bottom + offset.y};
    gui::Rect bounds;
    if (gui::RootControl* root = getRoot()) root->getContentRect(bounds);
    window.placeBeside(d, anchor, 3, 4, bounds);
}

} // namespace editor
