/*
 * Feeds the display's size and axes into a presenter and turns the levels it returns into a table
 * of pixel rows, which the canvas draws as a line with a fill. draw only reads the table left by
 * the last update, so a change in size or range shows after the next step. Plotter and display are
 * linked, and once the display is gone both methods return at once.
 */
#include "window/displays/AnalyserPlotter.h"

#include "gui/Canvas.h"
#include "gui/GraphStyle.h"
#include "window/GenericPluginInterface.h"
#include "window/displays/AnalyserDisplay.h"

#include <algorithm>

using namespace dsp;
using namespace framework;

namespace window {

namespace {

gui::Color withAlpha(gui::Color c, int alpha) {
    c.a = static_cast<std::uint8_t>(gui::div255(c.a * alpha));
    return c;
}

} // namespace

SpectrumPlotter::SpectrumPlotter(GenericPluginInterface& window, FrequencySpectrumDisplay& display,
                                 SpectrumSource* source)
    : gui::Component(window.getUserInterface()), display(&display), window(&window), source(source),
      presenter(source, window.getAnimator() ? window.getAnimator()->createClock() : nullptr) {
    // Column 0 of the display is entry 2 of the table, after the two lead-in rows that update
    // writes.
    graph.offset = 2;
    graph.table = &table;
    // Each learns when the other goes: the display drops a deleted plotter from its list.
    gui::Component::link(*this, display);
    update(0);
}

SpectrumPlotter::~SpectrumPlotter() = default;

void SpectrumPlotter::propertyChanged(const void* property) {
    if (property == &enabled && display) display->updateAnimation();
    gui::Component::propertyChanged(property);
}

void SpectrumPlotter::componentDeleted(gui::Component* component) {
    gui::Component::componentDeleted(component);
    if (component == display) display = nullptr;
}

void SpectrumPlotter::update(int elapsedMs) {
    if (!display) return;
    const int w = std::max(display->getWidth(), 0);
    const int h = display->getHeight();
    const int m = display->margin;
    presenter.lowFrequency = display->xToLog2(0.0f);
    presenter.highFrequency = display->xToLog2(static_cast<float>(w - 1));
    if (GenericPlugin* model = window->getModel()) presenter.sampleRate = model->getSampleRate();
    presenter.pointCount = w;
    // The floor is a level just below the visible curve area. Without a background image it lies 2
    // pixels under the bottom edge; with one, a margin of 10 and a fade height of 4 give s = 8, so
    // it moves up to h - 6.
    const int s = display->backgroundImage.get() ? std::max(m - display->labelFadeHeight / 2, 0) : 0;
    presenter.floor = display->yToLevel(static_cast<float>(h + 2 - s));
    presenter.update(elapsedMs);

    // The two rows after the last column keep the value h, the bottom edge.
    rows.assign(static_cast<std::size_t>(w) + 4, static_cast<float>(h));
    const float* curve = presenter.getCurve();
    for (int x = 0; x < w; ++x) rows[std::size_t(x) + 2] = display->levelToY(curve[x]);
    if (w > 0) rows[0] = rows[1] = rows[2];
    // Set again on every step, because assign may have moved the storage of rows.
    table.count = static_cast<std::int32_t>(rows.size());
    table.values = rows.data();
}

void SpectrumPlotter::draw(gui::Canvas& canvas, int alpha) {
    if (!display || table.count <= 4) return;
    gui::GraphStyle style(graph, withAlpha(lineColor, alpha), gui::Color(0, 0, 0, 0), withAlpha(fillColor, alpha),
                          lineWidth);
    style.bottom = withAlpha(fillBottomColor, alpha);
    canvas.drawGraph(style, gui::Rect(0, 0, display->getWidth(), display->getHeight()), gui::Point(0, 0));
}

} // namespace window
