// Helpers for painting one control into memory and for plain images.
#pragma once
#include "gui/Canvas.h"
#include "gui/Control.h"
#include "gui/MemoryBitmap.h"
#include "foundation/NotifyEvent.h"

namespace guitest {

// Counts the notices of the events it listens to into *n.
struct EventCounter {
    int* n;
    void on(NotifyEvent::Argument) { ++*n; }
};

inline void fill(gui::Bitmap& b, int w, int h, gui::Color c) {
    b.setSize(w, h);
    b.clear();
    b.fillRect(b.getBounds(), c);
}

// The control painted alone over transparent pixels.
inline void paintAlone(gui::Control& control, gui::MemoryBitmap& target) {
    target.setSize(control.getWidth(), control.getHeight());
    target.clear();
    gui::Canvas& canvas = target.getCanvas();
    canvas.clip = target.getBounds();
    canvas.origin = gui::Point();
    control.paint(canvas);
}

} // namespace guitest
