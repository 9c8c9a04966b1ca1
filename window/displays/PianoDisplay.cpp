/*
 * Draws a piano keyboard aligned to a logarithmic frequency axis, where one octave is one unit of
 * log2 Hz. Changes of axis, size or look first recompute the key metrics, then redraw a cached
 * keyboard picture from them, and painting just copies that picture through a mask. The order
 * matters because key rectangles are built from the metrics.
 */
#include "window/displays/PianoDisplay.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Gradient.h"
#include "gui/UserInterface.h"

#include <cmath>

namespace window {

namespace {

const float kLog2Of440 = log2Hz(440.0f);

// Place in the octave, 0 = C; also right for notes below 0.
int placeInOctave(int note) {
    const int k = note % 12;
    return k < 0 ? k + 12 : k;
}

} // namespace

PianoDisplay::PianoDisplay(gui::UserInterface& ui)
    : FrequencyDisplay(ui), keyboard(ui.createBitmap()), mask(ui.createBitmap()) {}

// Defaulted here, where gui::Bitmap is complete for the unique_ptr members.
PianoDisplay::~PianoDisplay() = default;

bool PianoDisplay::isWhiteKey(int note) {
    const int k = placeInOctave(note);
    // The white keys are 0, 2, 4 and then 5, 7, 9, 11; the parity flips at 5 because no black key
    // lies between 4 and 5.
    return k < 5 ? k % 2 == 0 : k % 2 == 1;
}

// Left edge as a fraction of the octave, for k from 0 to 11. White keys are spaced by sevenths (k
// = 5 gives 6/14 = 3/7), black ones by twelfths.
float PianoDisplay::keyOffsetInOctave(int k) {
    const bool white = k < 5 ? k % 2 == 0 : k % 2 == 1;
    if (!white) return static_cast<float>(k) * 0.083333336f;
    return static_cast<float>(k < 5 ? k : k + 1) * 0.071428575f;
}

// With a 4-octave axis starting at 220 Hz, width 401 and margin 0, note 69 lies one octave in, at
// 1 * 400 / 4 = 100. An empty axis puts every note at the margin.
float PianoDisplay::noteToX(float note) const {
    const float span = static_cast<float>(getWidth() - 2 * margin - 1);
    const float range = highFrequency - lowFrequency;
    if (!(range != 0.0f)) return static_cast<float>(margin.get());
    return (kLog2Of440 + (note - 69.0f) * 0.083333336f - lowFrequency) * span / range +
           static_cast<float>(margin.get());
}

void PianoDisplay::updateKeyMetrics() {
    const float hi = highFrequency, lo = lowFrequency;
    const float m = static_cast<float>(margin.get());
    rightNote = (hi - kLog2Of440) * 12.0f + 69.0f;
    leftNote = (lo - kLog2Of440) * 12.0f + 69.0f;
    const float range = hi - lo;
    const float s = range != 0.0f ? static_cast<float>(getWidth() - 2 * margin - 1) / range : 0.0f;
    // The distance between notes 12 and 0, which lie 4.75 and 5.75 octaves below 440 Hz.
    octaveWidth = ((kLog2Of440 - 4.75f - lo) * s + m) - ((kLog2Of440 - 5.75f - lo) * s + m);
    whiteKeyWidth = octaveWidth * 0.14285715f;
    semitoneWidth = octaveWidth * 0.083333336f;
}

gui::Rect PianoDisplay::getKeyRect(int note) const {
    const int k = placeInOctave(note);
    const int base = note - k;
    const bool white = isWhiteKey(note);
    const int keyWidth = static_cast<int>(white ? whiteKeyWidth : semitoneWidth);
    const float keyHeight = white ? static_cast<float>(getHeight()) : static_cast<float>(getHeight()) * blackKeyLength;
    float x = keyOffsetInOctave(k) * octaveWidth + noteToX(static_cast<float>(base));
    // Moves the octave left by half a semitone, which centres black keys on their frequency. With
    // octaveWidth 100 and note 60 at x = 25, its key starts at 20.83 and spans 20 to 34.
    x = static_cast<float>(static_cast<double>(x) - static_cast<double>(octaveWidth) / 24.0);
    return gui::Rect(static_cast<int>(x), 0, static_cast<int>(static_cast<float>(keyWidth) + x),
                     static_cast<int>(keyHeight));
}

void PianoDisplay::renderKeyboard() {
    if (!keyboard) return;
    const int w = getWidth(), h = getHeight();
    keyboard->setSize(w, h);
    keyboard->clear();
    if (w <= 0 || h <= 0) return;
    const gui::Color c = whiteKeyColor;
    gui::Hsl hsl = gui::rgbToHsl(c);
    // Keys outside lowestNote to highestNote get a darker ground.
    hsl.lightness *= 0.6f;
    const gui::Color d = gui::hslToRgb(hsl);
    gui::Canvas& canvas = keyboard->getCanvas();
    canvas.clip = keyboard->getBounds();
    canvas.origin = gui::Point();
    const gui::Rect a = getKeyRect(lowestNote), z = getKeyRect(highestNote);
    canvas.fillRect(gui::Rect(0, 0, a.left, h), d);
    canvas.fillRect(gui::Rect(a.left, 0, z.right, h), c);
    canvas.fillRect(gui::Rect(z.right, 0, w, h), d);
    // A degenerate axis gives huge or NaN notes, which would overflow the int conversion or make
    // the loop endless in practice.
    if (!(std::fabs(leftNote) < 1e6f && std::fabs(rightNote) < 1e6f)) return;
    // Goes one note past both edges so that keys cut by them are drawn. Ascending order lets a
    // black key cover the upper part of the separator drawn just before it.
    for (int n = static_cast<int>(leftNote - 1.0f); static_cast<float>(n) <= rightNote + 1.0f; ++n) {
        const gui::Rect r = getKeyRect(n);
        if (isWhiteKey(n))
            canvas.fillRect(gui::Rect(r.right, r.top, r.right + 1, r.bottom), separatorColor);
        else
            canvas.fillRect(r, blackKeyColor);
    }
}

void PianoDisplay::renderMask(gui::Bitmap* bitmap) {
    if (!bitmap || getHeight() <= 0) return;
    bitmap->setSize(getWidth(), getHeight());
    bitmap->clear();
    bitmap->fillRect(bitmap->getBounds(), gui::Color(0, 0, 0, 255));
}

void PianoDisplay::paint(gui::Canvas& canvas) {
    // The mask must have the keyboard's size, so onResized renders both.
    canvas.blitMasked(*keyboard, getLocalRect(), gui::Point(), *mask, gui::Point());
}

void PianoDisplay::propertyChanged(const void* property) {
    FrequencyDisplay::propertyChanged(property);
    if (property == &lowFrequency || property == &highFrequency || property == &margin || property == &whiteKeyColor ||
        property == &blackKeyColor || property == &separatorColor || property == &blackKeyLength) {
        // Has to come before renderKeyboard, which places keys by these metrics.
        updateKeyMetrics();
        renderKeyboard();
        invalidate();
    } else if (property == &lowestNote || property == &highestNote) {
        // The lighter band of playable keys is part of the keyboard picture.
        renderKeyboard();
        invalidate();
    }
}

void PianoDisplay::onResized() {
    FrequencyDisplay::onResized();
    updateKeyMetrics();
    renderKeyboard();
    renderMask(mask.get());
    invalidate();
}

} // namespace window
