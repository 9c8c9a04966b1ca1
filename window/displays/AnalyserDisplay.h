// The spectrum analyser of the plug-in window: curves of several analyser sources over faded grid
// lines, a frequency label strip on which the user pans and zooms the range, and shaded edges
// that show when more range is available. Each curve is a SpectrumPlotter.
#pragma once
#include "foundation/IntervalTimer.h"
#include "foundation/Property.h"
#include "gui/Animation.h"
#include "gui/Color.h"
#include "gui/Geometry.h"
#include "window/displays/FrequencyDisplay.h"
#include "window/displays/AnalyserPlotter.h"

#include <memory>
#include <vector>

namespace gui {
class Bitmap;
class Canvas;
class Text;
}

namespace window {

class GenericPluginInterface;

class FrequencySpectrumDisplay : public FrequencyDisplay, public gui::AnimatedObject {
public:
    explicit FrequencySpectrumDisplay(GenericPluginInterface& window);
    ~FrequencySpectrumDisplay() override;

    // Pixels at the bottom reserved below the plot area for the frequency labels.
    Property<int> scaleHeight{this, 0};
    // The label strip reacts to the mouse; switching it on makes the current range the limit.
    Property<bool> scaleEnabled{this, false};
    // Pixels over which grid lines fade in at the edges.
    Property<int> edgeFade{this, 40};
    Property<int> gridAlpha{this, 128};
    // Pixels at the right edge left out of grid fading and horizontal lines.
    Property<int> rightInset{this, 0};
    // From the strip's bottom edge to the bottom of the label texts.
    Property<int> labelBottom{this, 0};
    Property<gui::Color> labelColor{this, gui::Color(0, 0, 0, 255)};
    Property<int> labelFadeHeight{this, 4};
    // Alpha of the strip while the pointer is not over it.
    Property<int> labelAlpha{this, 255};
    // Levels in dB at the top and the bottom of the plot area.
    Property<float> topLevel{this, 0.0f};
    Property<float> bottomLevel{this, -60.0f};
    Property<int> plotBottomInset{this, 0};
    Property<int> plotTopInset{this, 0};
    // The window's background behind the display (not owned) and the display's place in it.
    Property<gui::Bitmap*> backgroundImage{nullptr, nullptr};
    Property<gui::Point> backgroundOffset{nullptr, gui::Point()};

    // The curves, drawn in this order; not owned. Call updateAnimation after a change.
    std::vector<SpectrumPlotter*> plotters;

    // True when any plotter is enabled.
    virtual bool hasVisibleSpectrum() const;
    // Joins or leaves the animator as hasVisibleSpectrum says.
    void updateAnimation();
    // A deleted plotter leaves plotters.
    void componentDeleted(gui::Component* component) override;

    // gui::AnimatedObject: one step of every plotter, sources locked.
    void animate() override;
    // The animator let go of the display (a cancel, or the animator going first).
    void release() override { animating = false; }

    void drawSpectra(gui::Canvas& canvas, int alpha);
    void drawFrequencyScale(gui::Canvas& canvas);
    void drawRangeIndicators(gui::Canvas& canvas);
    void drawGridLine(gui::Canvas& canvas, int hz) override;

    bool isOnFrequencyScale(gui::Point point);
    // The whole frequency range.
    void resetRange();
    // Puts anchor (log2 Hz) at position (0 left .. 1 right) of a range span octaves wide.
    void setView(float anchor, float position, float span);
    // The label within 20 pixels of l (log2 Hz), else l.
    float snapToLabel(float l) const;

    // log2 Hz at a fractional x.
    float xToLog2(float x) const;
    // The level axis of the curves: y of a level in dB, and back.
    float levelToY(float level) const;
    float yToLevel(float y) const;
    // Height of the plot area used by the level axis.
    int plotHeight() const;

    void propertyChanged(const void* property) override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onMouseExit() override;
    void onMouseDrag(gui::Point point, std::uint32_t mods) override;
    void onMouseUp(int button, gui::Point point, std::uint32_t mods) override;
    bool onWheelSpeed(gui::Point point, std::uint32_t mods, float value, int axis) override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;

    GenericPluginInterface& getWindow() const { return *window; }
    bool isAnimating() const { return animating; }
    int getDragMode() const { return dragMode; }
    int getStripAlpha() const { return stripAlpha; }
    const std::vector<float>& getLabelPositions() const { return labelPositions; }
    gui::Bitmap& getLabelStrip() { return *labelStrip; }
    gui::Bitmap& getHorizontalLine() { return *horizontalLine; }
    gui::Bitmap& getVerticalLine() { return *verticalLine; }
    gui::Text& getLabelText() { return *labelText; }

protected:
    void renderGridBitmaps();
    void renderFrequencyScale();
    // Starts a strip drag at point in mode (1 pan, 2 zoom).
    void startDrag(gui::Point point, int mode);
    // The strip's press handling: a double click resets, any other press starts a zoom drag.
    void pressFrequencyScale(gui::Point point, std::uint32_t mods);
    // Alpha of a line at position p along a length, fading in over edgeFade at both ends.
    int edgeAlpha(int p, int length) const;

    std::unique_ptr<gui::Bitmap> labelStrip;
    gui::AnimatedToggle labelFade;
    int stripAlpha = 255;
    bool stripRendered = false;
    std::vector<float> labelPositions;
    std::unique_ptr<gui::Bitmap> horizontalLine;
    GenericPluginInterface* window;
    bool animating = false;
    std::unique_ptr<IntervalTimer> timer;
    std::unique_ptr<gui::Text> labelText;
    std::unique_ptr<gui::Bitmap> verticalLine;
    float dragAnchor = 0;
    float dragAnchorPosition = 0;
    std::unique_ptr<gui::Bitmap> leftShade, rightShade;
    bool shadesRendered = false;
    gui::Point pressPoint, lastPoint;
    float dragVelocity[2] = {0, 0};
    float dragSpan = 0;
    // 0 none, 1 pan, 2 zoom.
    int dragMode = 0;
};

} // namespace window
