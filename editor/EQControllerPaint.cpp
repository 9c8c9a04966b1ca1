// EQController: spectrum grab, the solo drag, EQ Match, fades, parameter notices, resizing and
// the painting order.
#include "editor/EQController.h"

#include <algorithm>
#include <cmath>

#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Gradient.h"
#include "gui/Timer.h"
#include "window/GenericPluginInterface.h"

namespace editor {

using window::SpectrumPlotter;
using window::SpectrumPresenter;

namespace {
// Handles how the display reacts to the analyser grab, the solo drag, EQ Match, parameter notices,
// fades and resizing, and paints the result. Most reactions set a target alpha, which the animator
// approaches or which is written at once when there is none, and paint() reads those alphas. The
// grab runs 0, 1, 2: a timer started in mode 1 promotes it to mode 2. Two counters, enterCount and
// controlsHoverCount, decide when handles fade and when the selection centre may move. Resizing
// rebuilds the frequency table and marks curves and sums invalid, so they are recalculated when
// next needed.
void startTimer(gui::Timer* t) {
    if (!t) return;
    // Clearing the flag first makes the next write a change even when the timer is already
    // running, so a second call restarts it.
    t->running = false;
    t->running = true;
}

void stopTimer(gui::Timer* t) {
    if (t) t->running = false;
}
} // namespace

// ---- spectrum grab

int EQController::spectrumYAt(int p, int x) {
    // This level stands in for columns outside the display or beyond the curve's points.
    float level = -180.0f;
    if (p >= 0 && p < int(plotters.size()) && x >= 0 && x < getWidth()) {
        SpectrumPresenter& presenter = plotters[size_t(p)]->getPresenter();
        if (x < presenter.pointCount) level = presenter.getCurve()[x];
    }
    // With h = 300, topLevel 0 and bottomLevel -90, a level of -30 gives 300 / 90 * 30 = 100 rows
    // below the top of the plot; the top inset and margin are then added. The result isn't
    // clamped, so a level under bottomLevel lands below the plot.
    const float span = topLevel - bottomLevel;
    const int h = getHeight() - 2 * margin - plotBottomInset - scaleHeight - plotTopInset - 1;
    // A zero range would divide by zero below, so the top row is returned instead.
    if (!(span != 0.0f)) return plotTopInset + margin;
    return int(float(h) / span * (topLevel - level) + float(plotTopInset) + float(margin));
}

// The test has no lower limit: with the curve at row 200 and a distance of 10, row 190 and all
// rows further down count as near.
bool EQController::isNearSpectrum(gui::Point point, int distance) {
    const int p = plotters.size() >= 2 && plotters[1]->enabled ? 1 : 0;
    if (p >= int(plotters.size()) || !plotters[size_t(p)]->enabled) return false;
    return spectrumYAt(p, point.x) - distance <= point.y;
}

bool EQController::isOnGrabbedSpectrum(gui::Point point) {
    if (grabMode != 2) return false;
    // Accepts up to 6 rows either side of the curve.
    return std::abs(spectrumYAt(grabPlotter, point.x) - point.y) < 7;
}

// Moves between 0 (off), 1 (waiting for grabTimer) and 2 (grabbed), restyling the chosen plotter
// on the way. Asking for the current mode does nothing, so a repeated call in mode 1 doesn't
// restart the wait.
void EQController::setGrabMode(int mode) {
    if (!spectrumGrabEnabled) mode = 0;
    if (mode == grabMode) return;
    grabPlotter = plotters.size() >= 2 && plotters[1]->enabled ? 1 : 0;
    // Listeners hear about entering or leaving mode 2, not about moves between 0 and 1. The old
    // mode must be tested before it is overwritten, and the notice sent afterwards so that
    // listeners read the new one.
    const bool fire = grabMode == 2 || mode == 2;
    grabMode = mode;
    if (fire) grabModeChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    gui::Animator* a = animator();
    if (grabPlotter < int(plotters.size())) {
        // The plotters' animations repaint nothing themselves (the analyser repaints at every
        // step), so that they never point at this display once it has gone.
        SpectrumPlotter& plotter = *plotters[size_t(grabPlotter)];
        SpectrumPresenter& presenter = plotter.getPresenter();
        const float width = mode == 2 ? 1.5f : 1.0f;
        if (a) {
            if (auto* an = gui::animate(a, plotter.lineWidth, width, nullptr)) an->duration = 250;
        } else {
            plotter.lineWidth = width;
        }
        // Reads grabMode and grabPlotter, so both must be set by now.
        updateFreezeFlags();
        presenter.smoothing = mode == 2 ? 5 : 3;
        gui::Color line, fill;
        if (mode == 0) {
            line = plotterColors[grabPlotter][0];
            fill = plotterColors[grabPlotter][1];
            presenter.offsetCurve = nullptr;
        } else {
            line = gui::Color(255, 255, 255, 200);
            gui::Hsl hsl = gui::rgbToHsl(plotterColors[grabPlotter][1]);
            hsl.saturation = 150.0f;
            hsl.lightness = 100.0f;
            // The sum is capped before it becomes an alpha: 230 + 50 gives 255.
            hsl.alpha = float(std::min(255, int(plotterColors[grabPlotter][1].a) + 50));
            fill = gui::hslToRgb(hsl);
            if (mode == 2) {
                line.a = 255;
                fill.a = 128;
            }
        }
        // Until onParameterChanged has stored the plotters' own colours, plotterColors has nothing
        // valid to restore, so the colours are left alone.
        if (coloursCaptured) {
            if (a) {
                if (auto* an = gui::animate(a, plotter.lineColor, line, nullptr)) an->duration = 250;
                if (auto* an = gui::animate(a, plotter.fillColor, fill, nullptr)) an->duration = 250;
            } else {
                plotter.lineColor = line;
                plotter.fillColor = fill;
            }
        }
        // The fall is damped gradually over the timer's own interval, so full damping is reached
        // about when mode 2 begins. Mode 2 leaves the value as it is and mode 0 takes both
        // dampings back to zero.
        if (mode == 1) {
            if (a) {
                if (auto* an = gui::animate(a, presenter.fallDamping, 1.0f, nullptr,
                                            grabTimer ? int(grabTimer->interval) : 1000))
                    (void)an;
            } else {
                presenter.fallDamping = 1.0f;
            }
        } else if (mode == 0) {
            if (a) {
                gui::animate(a, presenter.riseDamping, 0.0f, nullptr, 250);
                gui::animate(a, presenter.fallDamping, 0.0f, nullptr, 250);
            } else {
                presenter.riseDamping = 0.0f;
                presenter.fallDamping = 0.0f;
            }
        }
    }
    if (a) gui::animate(*a, grabAlpha, mode == 2 ? 255 : 0, this, 250);
    else grabAlpha = mode == 2 ? 255 : 0;
    if (mode == 2) showBandValues(-1);
    // The timer runs in mode 1 alone; leaving that mode by any route cancels the pending grab.
    if (mode == 1) startTimer(grabTimer);
    else stopTimer(grabTimer);
    invalidate();
}

// Stopped first so that it fires once per wait; the mode is checked again in case the grab was
// dropped meanwhile.
void EQController::onGrabTimer(NotifyEvent::Argument) {
    stopTimer(grabTimer);
    if (grabMode == 1) setGrabMode(2);
}

void EQController::updateFreezeFlags() {
    // Every plotter is rewritten, which releases one that is no longer grabbed unless the whole
    // analyser is frozen.
    for (size_t p = 0; p < plotters.size(); ++p)
        plotters[p]->getPresenter().freezeRelease = analyzerFrozen || (grabMode == 2 && int(p) == grabPlotter);
}

// ---- solo

void EQController::beginSoloDrag(int band, gui::Point point) {
    // Checked before any state changes, so a refused call leaves an ongoing drag untouched.
    if (band < 0 || band >= curveCount() || !curve(band).isInUse() || !soloParameter) return;
    soloDragActive = true;
    // The parameter carries the band index; endSoloDrag() writes -1 for no band.
    soloParameter->setValue(float(band), 0);
    dragBand = band;
    soloBand = band;
    // From here the state is that of an ordinary press on the band, with the travelled distance
    // reset, so the mouse handling can continue it as a drag.
    pressPoint = point;
    dragState = PressedOnBand;
    ctrlAtPress = false;
    maxDragX = maxDragY = 0;
    pressTimer->restart();
    captureMouse();
    if (gui::Animator* a = animator()) gui::animate(*a, soloAlpha, 255, this, 100);
    else soloAlpha = 255;
    invalidate();
}

void EQController::endSoloDrag() {
    soloDragActive = false;
    if (soloParameter) soloParameter->setValue(-1.0f, 0);
    // This display took the mouse capture in beginSoloDrag(), so the button is handed its release
    // here, at a point outside itself.
    if (valueDisplay && valueDisplay->soloButton) valueDisplay->soloButton->onMouseUp(gui::LeftButton, gui::Point{-1, -1}, 0);
    if (gui::Animator* a = animator()) gui::animate(*a, soloAlpha, 0, this, 100);
    else soloAlpha = 0;
    invalidate();
}

// ---- EQ Match

void EQController::onMatchModeChanged() {
    if (matchMode != 0) {
        // Must come before updatePlotterSmoothing(): leaving a grab sets the plotter's smoothing
        // to 3, which would otherwise replace the wider match value.
        setGrabMode(0);
        clearHoveredBand();
        showBandValues(-1);
        // computeMatchCurve() adds just the bands whose appearAlpha is 0, so this lets the present
        // bands count.
        for (auto& c : curves) c->appearAlpha = 0;
    }
    updatePlotterSmoothing();
    // Plotter 0 is left out. Both match modes average, while mode 2 also stops the live update.
    for (size_t p = 1; p < 3 && p < plotters.size(); ++p) {
        plotters[p]->getPresenter().averaging = matchMode != 0;
        plotters[p]->getPresenter().live = matchMode != 2;
    }
    if (gui::Animator* a = animator()) gui::animate(*a, matchAlpha, matchMode != 0 ? 255 : 0, this, 250);
    else matchAlpha = matchMode != 0 ? 255 : 0;
    grabModeChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void EQController::updatePlotterSmoothing() {
    if (plotters.size() <= 2) return;
    // The match width is odd and at least 7: 800 pixels give 2 * 3 + 1 = 7, and 1500 give 2 * 5 +
    // 1 = 11.
    const int s = matchMode == 0 ? 3 : 2 * std::max(3, getWidth() / 300) + 1;
    plotters[1]->getPresenter().smoothing = s;
    plotters[2]->getPresenter().smoothing = s;
}

// ---- parameter notices

void EQController::onParameterChanged(int32_t index) {
    window::FrequencyGainDisplay::onParameterChanged(index);
    if (curves.empty()) return;
    // Runs once, at the first notice that finds curves. Alpha and shownTarget start equal, so the
    // sums appear without a fade, and the colours saved here are what setGrabMode(0) restores.
    if (!coloursCaptured) {
        coloursCaptured = true;
        for (auto& s : sumCurves) s->alpha = s->shownTarget = s->visibility();
        for (size_t p = 0; p < 2 && p < plotters.size(); ++p) {
            plotterColors[p][0] = plotters[p]->lineColor;
            plotterColors[p][1] = plotters[p]->fillColor;
        }
    }
    auto lock = createLock();
    for (auto& c : curves) c->onParameterChanged(index);
    // Follows the curves' own update, since a parameter may have moved a handle.
    updateSelectionCentre();
    invalidate();
}

// ---- fades

void EQController::setHandleAlpha(int target, int duration) {
    updateIdleAlpha();
    // A negative duration asks for the default, which is shorter while a rubber band is being
    // drawn.
    if (duration < 0) duration = dragState == RubberBand ? 50 : 250;
    gui::Animator* a = animator();
    for (auto& c : curves) {
        if (!c->selected) continue;
        if (a) gui::animate(*a, c->handleAlpha, target, this, duration);
        else c->handleAlpha = target;
    }
    updateIdleAlpha();
}

void EQController::onFadeTimer(NotifyEvent::Argument) {
    stopTimer(fadeTimer);
    updateIdleAlpha();
    gui::Animator* a = animator();
    for (auto& c : curves) {
        if (!c->selected) continue;
        if (a) gui::animate(*a, c->handleAlpha, 0, this, 2000);
        else c->handleAlpha = 0;
    }
}

void EQController::updateIdleAlpha() {
    bool active = false;
    for (auto& c : curves) active = active || c->hovered || c->selected;
    // The idle look gives way only while the pointer is counted in and some band is hovered or
    // selected; it returns far more slowly than it goes.
    const int target = enterCount > 0 && active ? 0 : 255;
    gui::Animator* a = animator();
    if (a) gui::animate(*a, idleAlpha, target, this, target == 0 ? 400 : 3000);
    else idleAlpha = target;
}

// Calls may nest and need a matching endControlsHover(). The outermost one adds a single entry to
// enterCount, which the value display shares, and marks the selected bands as hovered.
void EQController::beginControlsHover() {
    ++controlsHoverCount;
    stopTimer(highlightTimer);
    if (controlsHoverCount != 1) return;
    auto lock = createLock();
    stopTimer(fadeTimer);
    if (++enterCount == 1) setHandleAlpha(255, 250);
    for (auto& c : curves)
        if (c->isInUse()) c->hovered = c->selected.get();
}

void EQController::endControlsHover() {
    // An end without a begin is ignored, which keeps the counter from going negative.
    if (controlsHoverCount <= 0) return;
    if (--controlsHoverCount != 0) return;
    if (--enterCount <= 0) {
        enterCount = 0;
        startTimer(fadeTimer);
    }
    startTimer(highlightTimer);
}

void EQController::onHighlightTimer(NotifyEvent::Argument) {
    stopTimer(highlightTimer);
    auto lock = createLock();
    for (auto& c : curves)
        if (c->isInUse()) c->hovered = false;
    // The centre was held during the hover, so it has to catch up now that the count is back to
    // zero.
    updateSelectionCentre();
    if (centreConnection.isChanged()) {
        dropCentreNotice = true;
        selectionConnection.markChanged();
    }
}

void EQController::updateSelectionCentre() {
    // Holding the centre while the controls are hovered keeps it from shifting under the pointer.
    if (controlsHoverCount >= 1) return;
    long sum = 0;
    int n = 0;
    for (auto& c : curves) {
        if (!c->selected || !c->isInUse()) continue;
        // handleX may be out of date after an invalidation, so the layout is refreshed before it
        // is read.
        c->updateLayout();
        sum += c->handleX;
        ++n;
    }
    // The mean is truncated: handles at 100 and 205 give 152. With nothing selected the middle of
    // the display is used.
    const int centre = n > 0 ? int(sum / n) : getWidth() / 2;
    if (centre != selectionCentre) {
        selectionCentre = centre;
        centreConnection.markChanged();
    }
}

// ---- geometry

void EQController::buildFrequencyTable() {
    // Two extra entries on either side let curves run past the edges. A width of 800 gives 804
    // entries for x from -2 to 801, so index i stands for x = i - 2, matching the graphs' offset
    // of 2.
    const int n = std::max(getWidth(), 0) + 4;
    frequencyTable.resize(size_t(n));
    for (int i = 0; i < n; ++i) frequencyTable[size_t(i)] = std::exp2(log2AtX(float(i - 2)));
}

void EQController::invalidateAllCurves() {
    for (auto& c : curves) {
        if (!c->isInUse()) continue;
        c->layoutValid = false;
        // Sums depend on a band only once its response has been calculated, so they are dropped
        // just for those.
        if (c->responseValid) {
            c->responseValid = false;
            for (auto& s : sumCurves) s->valid = false;
        }
    }
    invalidate();
}

void EQController::invalidateSumCurves() {
    for (auto& s : sumCurves) s->valid = false;
    invalidate();
}

void EQController::onResized() {
    window::FrequencyGainDisplay::onResized();
    renderedRange = 0;
    buildFrequencyTable();
    invalidateAllCurves();
    // Needed as well, because invalidateAllCurves() leaves the sums valid when no band had a valid
    // response, and their row count depends on the width.
    invalidateSumCurves();
    updateSelectionCentre();
    updatePlotterSmoothing();
}

// ---- painting

void EQController::paint(gui::Canvas& canvas) {
    drawGrid(canvas);
    drawGainGrid(canvas);
    drawSpectra(canvas, 255);
    for (auto& c : curves) c->drawCurve(canvas);
    for (auto& s : sumCurves) s->draw(canvas);
    drawFrequencyScale(canvas);
    for (auto& s : sumCurves) s->drawHoverMarker(canvas);
    for (auto& c : curves) c->drawHandle(canvas);
    drawRangeIndicators(canvas);
    drawGainScale(canvas);
    if (dragState == RubberBand && !rubberBand.isEmpty()) {
        gui::Color fill = rubberBandColor;
        // Half the colour's alpha: 255 gives 256 * 128 / 256 = 128.
        fill.a = static_cast<std::uint8_t>((rubberBandColor.a + 1) * 128 / 256);
        canvas.fillRect(rubberBand, fill);
        const gui::Rect inner{rubberBand.left + 1, rubberBand.top + 1, rubberBand.right - 1, rubberBand.bottom - 1};
        canvas.drawRect(inner, rubberBandColor, 1);
    }
    // The spectra are drawn a second time, now over the curves, so that the grabbed or matched one
    // stands out.
    if (grabAlpha > 0 || matchMode == 1) {
        const int alpha = std::max(grabAlpha, matchAlpha);
        for (SpectrumPlotter* p : plotters)
            if (p->enabled) p->draw(canvas, alpha);
    }
    if (matchAlpha > 0) drawMatchCurve(canvas, matchAlpha);
    if (grabMode == 2 && grabX != -1 && grabMarkerBitmap) {
        const int w = grabMarkerBitmap->getWidth(), h = grabMarkerBitmap->getHeight();
        const int y = spectrumYAt(grabPlotter, grabX);
        // The right edge is the left plus w, not x plus half: for w = 15 it runs from x - 7 to x +
        // 8 and keeps the full width.
        canvas.blit(*grabMarkerBitmap, gui::Rect{grabX - w / 2, y - h / 2, grabX - w / 2 + w, y - h / 2 + h},
                    gui::Point{0, 0}, 255);
    }
}

} // namespace editor
