// A control with a horizontal logarithmic frequency axis (log2 Hz) and a decade grid.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "gui/Color.h"
#include "gui/Control.h"

namespace window {

class FrequencyDisplay : public gui::Control {
public:
    explicit FrequencyDisplay(gui::UserInterface& ui);
    ~FrequencyDisplay() override;

    Property<int> margin{this, 0};
    Property<gui::Color> gridColor{this, gui::Color(128, 128, 128, 128)};
    LimitedProperty<float> highFrequency{this, 16.2064f, 0.0f, 17.0f};
    LimitedProperty<float> lowFrequency{this, 2.2666f, 0.0f, 17.0f};
    // Fired with the display as argument whenever the axis changes.
    NotifyEvent rangeChanged;

    // Fractional x of a frequency in Hz, and back.
    float frequencyToX(float hz) const;
    float xToFrequency(float x) const;

    // One drawGridLine per frequency 10, 20, ... 90000 Hz.
    void drawGrid(gui::Canvas& canvas);
    virtual void drawGridLine(gui::Canvas& canvas, int hz);

    void propertyChanged(const void* property) override;
    void paint(gui::Canvas& canvas) override;

protected:
    // Pixels per log2 unit; 0 while the axis has no usable width or span.
    float pixelsPerOctave() const;
};

// log2 of hz as the axis computes it: a float logarithm divided by ln 2 in double.
float log2Hz(float hz);

} // namespace window
