/*
 * Maps frequencies to pixels on a logarithmic axis running from lowFrequency to highFrequency
 * between the two margins, and paints a decade grid with that mapping. Both conversions rely on
 * pixelsPerOctave, whose 0 stands for an axis without width or span: they then return the left
 * margin or the lowest frequency instead of dividing by zero. A change of margin or limits fires
 * rangeChanged before the repaint is requested.
 */
#include "window/displays/FrequencyDisplay.h"

#include "gui/Canvas.h"

#include <cmath>

namespace window {

float log2Hz(float hz) { return static_cast<float>(static_cast<double>(std::log(hz)) / std::log(2.0)); }

FrequencyDisplay::FrequencyDisplay(gui::UserInterface& ui) : gui::Control(ui) {}

FrequencyDisplay::~FrequencyDisplay() = default;

float FrequencyDisplay::pixelsPerOctave() const {
    // One pixel less, so that highFrequency falls on the last column inside the margin: 1001
    // pixels over 10 octaves give 100 per octave.
    const int span = getWidth() - 2 * margin - 1;
    const float range = highFrequency - lowFrequency;
    if (span <= 0 || !(range != 0.0f)) return 0.0f;
    return static_cast<float>(span) / range;
}

float FrequencyDisplay::frequencyToX(float hz) const {
    const float s = pixelsPerOctave();
    if (s == 0.0f) return static_cast<float>(margin.get());
    return (log2Hz(hz) - lowFrequency) * s + static_cast<float>(margin.get());
}

float FrequencyDisplay::xToFrequency(float x) const {
    const float s = pixelsPerOctave();
    const float l = s == 0.0f ? lowFrequency.get() : (x - static_cast<float>(margin.get())) / s + lowFrequency;
    return static_cast<float>(std::exp(std::log(2.0) * l));
}

void FrequencyDisplay::drawGrid(gui::Canvas& canvas) {
    for (int step = 10; step <= 10000; step *= 10)
        for (int k = 1; k <= 9; ++k) drawGridLine(canvas, k * step);
}

void FrequencyDisplay::drawGridLine(gui::Canvas& canvas, int hz) {
    const float x = frequencyToX(static_cast<float>(hz));
    // Filters out NaN and positions too large for the int cast.
    if (!(std::fabs(x) < 1e9f)) return;
    const int xi = static_cast<int>(x);
    canvas.fillRect(gui::Rect(xi, 0, xi + 1, getHeight()), gridColor);
}

void FrequencyDisplay::propertyChanged(const void* property) {
    if (property == &margin || property == &lowFrequency || property == &highFrequency)
        rangeChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    if (property == &margin || property == &gridColor) {
        invalidate();
        return;
    }
    gui::Control::propertyChanged(property);
}

void FrequencyDisplay::paint(gui::Canvas& canvas) { drawGrid(canvas); }

} // namespace window
