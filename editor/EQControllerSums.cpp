// EQController: the sum curves, the EQ Match difference curve and the band value display.
#include "editor/EQController.h"

#include <algorithm>
#include <cmath>

#include "equaliser/EQParameterSet.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/GraphStyle.h"
#include "gui/Text.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"

using namespace equaliser;
using namespace window;

namespace editor {

using window::SpectrumPlotter;
using window::SpectrumPresenter;

namespace {
// Calculates and draws the summed response curves and the EQ Match curve, and runs the pop-up that
// shows and edits one band's values. Both curve kinds add band responses in dB over the
// controller's frequency table, turn them into pixel rows with the gain axis and share
// drawCurveWithFill(). The sums are cached behind a valid flag, while the match curve is rebuilt
// at each draw. The pop-up is steered by shownBand and valueDisplayShown, and it passes drags,
// hovering and solo presses back to the controller.
int mul(int a, int b) { return gui::div255(a * b); }

gui::Color withAlpha(gui::Color c, int a) {
    // Clamped before the narrowing cast, which would otherwise wrap 300 to 44.
    c.a = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
    return c;
}
} // namespace

// ---- ResultCurve

EQController::ResultCurve::ResultCurve(EQController& controller, int channel)
    : controller(controller), channel(channel) {
    markerBitmap.reset(controller.getWindow().getUserInterface().createBitmap());
    // The tables hold two entries before x = 0, hence the offset. The graph points into this
    // object, so the object must not be moved or copied.
    graph.offset = 2;
    graph.table = &table;
}

EQController::ResultCurve::~ResultCurve() {
    // A fade may still be writing to alpha, which goes away with this object, so its animation is
    // removed first.
    if (gui::Animator* a = controller.animator()) a->setAnimation(nullptr, nullptr, &alpha);
}

// Channel 2 is the common curve, shown when the controller isn't stereo or all bands in use have
// Stereo placement; one band placed otherwise swaps it for the other sums. With no bands both
// counts are 0, so the common curve shows.
int EQController::ResultCurve::visibility() const {
    bool onlyStereo = !controller.isStereo();
    if (!onlyStereo) onlyStereo = controller.countBandsInUse() == controller.countBandsInUse(StereoPlacement::Stereo);
    if (channel == 2) return onlyStereo ? 255 : 0;
    return onlyStereo ? 0 : 255;
}

void EQController::ResultCurve::computeSum() {
    const bool animating = controller.isRangeAnimating();
    // During a range animation the rows change at each step, so the cache is bypassed. A result
    // made then has stable cleared, which forces one more calculation after the animation has
    // ended.
    if (valid && stable && !animating) return;
    const int n = int(controller.getFrequencyTable().size());
    std::vector<float> sum(size_t(n), 0.0f);
    int count = 0;
    if (!controller.bypassed) {
        for (auto& c : controller.curves) {
            if (!c->allParametersSet || !c->isEnabled()) continue;
            // In stereo a Stereo band goes into all the sums, while another band goes just into
            // the one whose channel equals its placement.
            if (controller.isStereo() && c->placement() != StereoPlacement::Stereo && int(c->placement()) != channel)
                continue;
            c->updateResponse();
            // A response of another length doesn't fit the table and would be read out of bounds.
            if (int(c->responseDb.size()) != n) continue;
            // Adding decibels equals multiplying the bands' gains: +6 and -2 dB give +4.
            for (int i = 0; i < n; ++i) sum[size_t(i)] += c->responseDb[size_t(i)];
            ++count;
        }
    }
    const GainAxis axis = controller.gainAxis();
    rows.resize(size_t(n));
    // With no contributing band, or when bypassed, the curve is a flat line at 0 dB.
    if (count > 0) axis.rows(sum.data(), rows.data(), n);
    else std::fill(rows.begin(), rows.end(), axis.row(0.0f));
    table.count = int32_t(rows.size());
    // Set after the resize, which may have moved the storage.
    table.values = rows.data();
    valid = true;
    stable = !animating;
}

float EQController::ResultCurve::valueAt(int x) {
    computeSum();
    return graph.evaluate(float(x));
}

void EQController::ResultCurve::draw(gui::Canvas& canvas) {
    const int v = visibility();
    if (v != shownTarget) {
        // Stored before the fade starts, so the next paint doesn't start it again.
        shownTarget = v;
        if (gui::Animator* a = controller.animator()) gui::animate(*a, alpha, v, &controller, 400);
        else alpha = v;
    }
    // A fully hidden sum returns before computeSum() and costs nothing.
    if (alpha == 0) return;
    computeSum();
    // At soloAlpha 255 the line keeps 255 - 191 = 64 of 255, about a quarter, while the fill
    // disappears. The fill also follows idleAlpha.
    int line = mul(mul(color.get().a, alpha), 255 - controller.soloAlpha * 191 / 255);
    int fill = mul(mul(mul(fillColor.get().a, alpha), controller.idleAlpha), 255 - controller.soloAlpha);
    const int dim = controller.matchMode == 1 ? controller.matchAlpha : controller.grabAlpha;
    // With dim at 0 this is 191 + 64 = 255, so nothing changes; at 255 it is 64, leaving the curve
    // faintly visible behind the grabbed or matched spectrum.
    const int factor = (255 - dim) * 3 / 4 + 64;
    line = mul(line, factor);
    fill = mul(fill, factor);
    // The constant is 1 / 255, so the width goes from 2 down to 1 as dim rises.
    const float width = float(255 - dim) * 0.003921569f + 1.0f;
    controller.drawCurveWithFill(canvas, graph, withAlpha(color, line), withAlpha(fillColor, fill), width);
}

void EQController::ResultCurve::drawHoverMarker(gui::Canvas& canvas) {
    if (alpha <= 0 || !hovered) return;
    // The tinted marker is made on first use and again after a colour change, which
    // propertyChanged() signals by clearing the flag.
    if (!markerValid) {
        if (controller.peakImage) markerBitmap->colorize(*controller.peakImage, color, 1);
        markerValid = true;
    }
    const int w = markerBitmap->getWidth(), h = markerBitmap->getHeight();
    if (w <= 0 || h <= 0) return;
    const int y = int(valueAt(hoverX));
    const int left = hoverX - w / 2, top = y - h / 2;
    canvas.blit(*markerBitmap, gui::Rect{left, top, left + w, top + h}, gui::Point{0, 0}, 255);
}

// Properties are told apart by address. A change of hoverX matters to the sum just while hovered,
// but any change repaints.
void EQController::ResultCurve::propertyChanged(const void* property) {
    if (property == &color || property == &fillColor) markerValid = false;
    if (property == &hovered || (property == &hoverX && hovered)) valid = false;
    controller.invalidate();
}

// ---- drawing shared by the sums and the match curve

void EQController::drawCurveWithFill(gui::Canvas& canvas, const gui::Graph& graph, gui::Color line, gui::Color fill,
                                     float width) {
    const gui::Rect plot = plotRect();
    const gui::Color clear(0, 0, 0, 0);
    // Without a fill one pass over the whole plot is enough; the split below exists for the fill
    // alone.
    if (fill.a == 0) {
        canvas.drawGraphColored(graph, plot, gui::Point{plot.left, plot.top}, line, clear, clear, width);
        return;
    }
    // The plot is cut at the 0 dB row so that the fill lies between that row and the curve on both
    // sides. For a plot from 20 to 320 and z = 170, the parts are 20 to 170 and 170 to 320; when z
    // is outside the plot, one part is empty and skipped.
    const int z = int(gainAxis().row(0.0f));
    // The fill is weaker at the 0 dB row: an alpha of 200 becomes 117 there.
    const gui::Color zFill = withAlpha(fill, fill.a * 150 / 255);
    const gui::Rect upper{plot.left, plot.top, plot.right, std::min(plot.bottom, z)};
    if (upper.bottom > upper.top) {
        gui::GraphStyle style(graph, line, clear, fill, width);
        style.bottom = zFill;
        canvas.drawGraph(style, upper, gui::Point{upper.left, upper.top});
    }
    const gui::Rect lower{plot.left, std::max(plot.top, z), plot.right, plot.bottom};
    if (lower.bottom > lower.top) {
        gui::GraphStyle style(graph, line, fill, clear, width);
        style.top = zFill;
        canvas.drawGraph(style, lower, gui::Point{lower.left, lower.top});
    }
}

// Builds the curve as side (plotter 2) minus post (plotter 1), in dB, plus the responses of the
// bands that take part. It also leaves the bare difference, one value per pixel, in
// matchCurve.difference.
void EQController::computeMatchCurve() {
    const int w = getWidth();
    const int n = w + 4;
    matchCurve.difference.assign(size_t(std::max(w, 0)), 0.0f);
    matchCurve.rows.assign(size_t(n), 0.0f);
    int count = 0;
    if (plotters.size() > 2) {
        SpectrumPresenter& post = plotters[1]->getPresenter();
        SpectrumPresenter& side = plotters[2]->getPresenter();
        const int points = std::min({int(post.pointCount), int(side.pointCount), w});
        // Until both spectra have at least 9 frames the difference stays at zero.
        if (post.getFrameCount() >= 9 && side.getFrameCount() >= 9)
            for (int x = 0; x < points; ++x)
                matchCurve.difference[size_t(x)] = side.getCurve()[x] - post.getCurve()[x];
        // Where the post spectrum has points, the last one's index ends the usable part, limited
        // to the width.
        count = post.getPoints().empty() ? points : std::min(w, post.getPoints().back().index + 1);
    }
    std::vector<float> db(size_t(n), 0.0f);
    if (count > 0) {
        // Pixel x goes to entry x + 2. With a width of 800 and count 500, entries 2 to 501 are
        // filled, entries 0 and 1 repeat the first value and 502 to 803 repeat the last, so the
        // curve runs level to the edges.
        for (int i = 0; i < count && i + 2 < n; ++i) db[size_t(i + 2)] = matchCurve.difference[size_t(i)];
        for (int i = 0; i < 2; ++i) db[size_t(i)] = db[2];
        for (int i = count + 2; i < n; ++i) db[size_t(i)] = db[size_t(count + 1)];
    }
    if (!bypassed)
        for (auto& c : curves) {
            // A band whose appearAlpha isn't 0 is left out; onMatchModeChanged() resets that alpha
            // when matching begins.
            if (!c->allParametersSet || !c->isEnabled() || c->appearAlpha != 0) continue;
            if (isStereo() && c->placement() != StereoPlacement::Stereo) continue;
            c->updateResponse();
            if (int(c->responseDb.size()) != n) continue;
            for (int i = 0; i < n; ++i) db[size_t(i)] += c->responseDb[size_t(i)];
        }
    gainAxis().rows(db.data(), matchCurve.rows.data(), n);
    matchCurve.table.count = n;
    // The vector was reassigned above, so its address is taken anew.
    matchCurve.table.values = matchCurve.rows.data();
    matchCurve.graph.offset = 2;
    matchCurve.graph.table = &matchCurve.table;
}

void EQController::drawMatchCurve(gui::Canvas& canvas, int alpha) {
    computeMatchCurve();
    int fill = mul(matchCurve.fillColor.a, alpha);
    // Mode 2 shows the result with half the fill.
    if (matchMode == 2) fill /= 2;
    const int line = mul(matchCurve.lineColor.a, alpha);
    drawCurveWithFill(canvas, matchCurve.graph, withAlpha(matchCurve.lineColor, line),
                      withAlpha(matchCurve.fillColor, fill), 2.0f);
}

// ---- the value display

void EQController::showBandValues(int band) {
    if (!valueDisplay) return;
    // A grabbed spectrum suppresses the pop-up whatever the caller asks for.
    if (grabMode == 2) band = -1;
    if (valueDisplayShown && band == shownBand) return;
    if (!valueDisplayShown && band == -1) return;
    // The old content is dismissed first; a band that can't be shown, or text being typed, ends
    // the call in that state.
    valueDisplayShown = false;
    valueDisplay->startHideTimer();
    if (band < 0 || band >= curveCount() || valueDisplay->isTyping()) return;
    Curve& c = curve(band);
    if (!c.allParametersSet) return;
    shownBand = band;
    valueDisplayShown = true;
    // Above the display and whatever was added after it.
    if (gui::Control* p = valueDisplay->getParent()) p->bringToFront(valueDisplay);
    valueDisplay->setShown(false);
    valueDisplay->addParameter(this, c.parameters[Frequency]);
    valueDisplay->showNoteLine = showNoteNames;
    // Frequency and Q make two lines, and the note line and gain add one each, so a band with gain
    // and note names has 4.
    int lines = showNoteNames ? 3 : 2;
    if (c.hasGain()) {
        valueDisplay->addParameter(this, c.parameters[Gain]);
        ++lines;
    }
    valueDisplay->addParameter(this, c.parameters[Q]);
    valueDisplay->lineCount = lines;
    valueDisplay->itemCount = lines;
    c.fillValueDisplay(*valueDisplay);
    // Comes last because the layout depends on the line counts and entries set above.
    valueDisplay->onResized();
}

bool EQController::isItemEditable(ParameterValueDisplay&, int) { return true; }

namespace {
// The entry of a line: the note line (when shown) belongs to the frequency.
int entryOfItem(const EQController::EQParameterValueDisplay& d, int item) {
    // With the note line shown, items 0, 1, 2, 3 map to entries 0, 0, 1, 2, so editing the note
    // edits the frequency.
    return d.showNoteLine && item > 0 ? item - 1 : item;
}
} // namespace

bool EQController::parseValueText(ParameterValueDisplay& display, int item, const std::string& text, float& value) {
    auto& d = static_cast<EQParameterValueDisplay&>(display);
    const int entry = entryOfItem(d, item);
    const auto& entries = display.getEntries();
    // An item without an entry is refused before the list is indexed.
    if (entry < 0 || entry >= int(entries.size())) return false;
    return entries[size_t(entry)].parameter->parseText(text, value);
}

void EQController::setValue(ParameterValueDisplay& display, int item, float value) {
    auto& d = static_cast<EQParameterValueDisplay&>(display);
    display.applyEditedValue(entryOfItem(d, item), value);
    // The band reloads its parameters so that its curve follows the typed value.
    if (valueDisplayShown && shownBand >= 0) {
        curve(shownBand).reloadValues();
        curve(shownBand).invalidate();
        invalidate();
    }
}

void EQController::placeValueDisplay(ParameterValueDisplay& display) {
    // The pointer comparison also makes the cast below valid, as other displays are turned away.
    if (!valueDisplayShown || shownBand < 0 || &display != valueDisplay) return;
    auto& d = static_cast<EQParameterValueDisplay&>(display);
    curve(shownBand).fillValueDisplay(d);
    curve(shownBand).placeValueDisplay(d);
}

EQController::EQParameterValueDisplay::EQParameterValueDisplay(GenericPluginInterface& window,
                                                               EQController& controller)
    : ParameterValueDisplay(window), controller(controller) {
    // The label is held by a raw pointer and deleted in the destructor, like the solo button.
    ctrlLabel = new gui::Label(window.getUserInterface());
    ctrlLabel->parent = this;
    std::string name;
    window.getUserInterface().getModifierName(name, gui::ModCtrl);
    ctrlLabel->getText(0).text = name.empty() ? std::string("Ctrl") : name;
    ctrlLabel->visible = false;
    showValueTexts = false;
    visible = false;
}

EQController::EQParameterValueDisplay::~EQParameterValueDisplay() {
    delete soloButton;
    delete ctrlLabel;
}

void EQController::EQParameterValueDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    if ((mods & gui::ModDoubleClick) && !isTyping()) {
        const int item = getItemAt(point);
        if (item >= 0) editItem(item);
    }
    gui::Control::onMouseDown(button, point, mods);
    // A double click opens the editor, so it must not also arm a drag.
    dragArmed = !(mods & gui::ModDoubleClick);
    pressPoint = point;
}

void EQController::EQParameterValueDisplay::onMouseDrag(gui::Point point, std::uint32_t mods) {
    if (dragArmed) {
        dragArmed = false;
        // The first move after a plain press hands the drag to the controller, along with the
        // original press point so that no movement is lost.
        gui::Control::transferDrag(*this, controller, pressPoint, point, mods);
        return;
    }
    gui::Control::onMouseDrag(point, mods);
}

void EQController::EQParameterValueDisplay::onMouseUp(int button, gui::Point point, std::uint32_t mods) {
    gui::Control::onMouseUp(button, point, mods);
    dragArmed = false;
}

void EQController::EQParameterValueDisplay::onMouseEnter() {
    ParameterValueDisplay::onMouseEnter();
    const int band = controller.shownBand;
    // Reaching the pop-up while it is hiding shows its last band again and keeps that band
    // hovered.
    if (band >= 0) {
        controller.showBandValues(band);
        controller.setHoveredBand(band);
    }
    if (controller.fadeTimer) controller.fadeTimer->running = false;
    // Being over the pop-up counts as being inside the display, so the handles stay visible;
    // onMouseExit() must take the count back.
    if (++controller.enterCount == 1) controller.setHandleAlpha(255, 250);
}

void EQController::EQParameterValueDisplay::onMouseExit() {
    gui::Control::onMouseExit();
    if (--controller.enterCount <= 0) {
        controller.enterCount = 0;
        if (controller.fadeTimer) {
            controller.fadeTimer->running = false;
            controller.fadeTimer->running = true;
        }
    }
}

void EQController::EQParameterValueDisplay::onResized() {
    gui::Control::onResized();
    if (ctrlLabel) {
        // Three entries mean that the band has gain, as frequency and Q alone make two.
        ctrlLabel->visible = lineCount >= 3 && getEntries().size() >= 3;
        const int last = std::max(0, int(itemCount) - 1);
        // The label sits at the right edge, level with the last line, and keeps its size with a
        // minimum of 24 by 12.
        const gui::Point origin = getTextOrigin(last);
        const gui::Rect b = ctrlLabel->getPosition();
        const int w = std::max(b.right - b.left, 24), h = std::max(b.bottom - b.top, 12);
        ctrlLabel->setBounds(getWidth() - w, origin.y, w, h);
    }
    if (soloButton && horizontalAlignment == 2) {
        const gui::Rect b = soloButton->getPosition();
        // With a width of 120, a button 20 wide and an inset of 10, the button starts at 90.
        soloButton->setX(getWidth() - (b.right - b.left) - soloInset);
    }
}

void EQController::EQParameterValueDisplay::addSoloButton(gui::Button::Style* style) {
    delete soloButton;
    soloButton = new SoloButton(controller.getWindow().getUserInterface(), *this, style);
    soloButton->parent = this;
    soloButton->setPosition(10, 10);
    const gui::Rect sb = soloButton->getPosition();
    const gui::Rect lb = ctrlLabel->getPosition();
    ctrlLabel->setBounds(0, lb.top, (sb.right - sb.left) + 20, lb.bottom - lb.top);
    ctrlLabel->hitThreshold = 255;
    // Set before onResized(), which uses it to place a right-aligned button.
    soloInset = 10;
    onResized();
}

EQController::EQParameterValueDisplay::SoloButton::SoloButton(gui::UserInterface& ui, EQParameterValueDisplay& display,
                                                              gui::Button::Style* style)
    : gui::Button(ui, style), display(display) {}

void EQController::EQParameterValueDisplay::SoloButton::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    gui::Button::onMouseDown(button, point, mods);
    EQController& c = display.controller;
    if (!c.valueDisplayShown || c.shownBand < 0) return;
    const gui::Point mine = getRootOffset();
    const gui::Point theirs = c.getRootOffset();
    // Converts from the button's coordinates to the controller's through the shared root: point 5
    // with offsets 300 and 50 becomes 255. The controller then captures the mouse and carries on
    // the drag.
    c.beginSoloDrag(c.shownBand, gui::Point{point.x + mine.x - theirs.x, point.y + mine.y - theirs.y});
}

} // namespace editor
