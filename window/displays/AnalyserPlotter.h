// One curve of the analyser display: a presenter on an analyser source whose levels become a
// graph in the display's pixels.
#pragma once
#include "dsp/DisplaySources.h"
#include "foundation/Property.h"
#include "gui/Color.h"
#include "gui/Component.h"
#include "gui/Curve.h"
#include "window/displays/AnalyserPresenter.h"

#include <vector>

namespace gui {
class Canvas;
}

namespace window {

class GenericPluginInterface;

class FrequencySpectrumDisplay;

// One analyser curve: a presenter on the source, its levels turned into pixel rows.
class SpectrumPlotter : public gui::Component {
public:
    // source may be null (the curve stays at the floor).
    SpectrumPlotter(GenericPluginInterface& window, FrequencySpectrumDisplay& display, dsp::SpectrumSource* source);
    ~SpectrumPlotter() override;

    Property<gui::Color> lineColor{nullptr, gui::Color(255, 255, 255, 90)};
    // The curve is shown and stepped.
    Property<bool> enabled{this, false};
    Property<gui::Color> fillColor{nullptr, gui::Color(255, 255, 255, 20)};
    Property<gui::Color> fillBottomColor{nullptr, gui::Color(0, 0, 0, 0)};
    Property<float> lineWidth{this, 1.0f};

    // One step: the display's geometry into the presenter, its levels into the graph.
    void update(int elapsedMs);
    void draw(gui::Canvas& canvas, int alpha);
    void propertyChanged(const void* property) override;
    // The display went first: the plotter draws and steps no more.
    void componentDeleted(gui::Component* component) override;

    SpectrumPresenter& getPresenter() { return presenter; }
    dsp::SpectrumSource* getSource() const { return source; }
    const gui::Graph& getGraph() const { return graph; }
    // The graph's table: 2 entries before the display's columns, 2 after.
    const std::vector<float>& getRows() const { return rows; }

private:
    gui::Graph graph;
    gui::Graph::Table table;
    std::vector<float> rows;
    FrequencySpectrumDisplay* display;
    GenericPluginInterface* window;
    dsp::SpectrumSource* source;
    SpectrumPresenter presenter;
};

} // namespace window
