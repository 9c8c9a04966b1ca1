/*
 * Draws a frequency view of grid, spectra, labelled scale and edge shades, and lets the user zoom
 * and pan it by dragging or wheeling on the scale. Positions are kept as log2 of the frequency in
 * Hz; lowFrequency and highFrequency bound the visible range, and both painting and mouse handling
 * work from them. While a plotter is enabled, the animator calls animate(), which passes the
 * elapsed time to the plotters and asks for a repaint. Grid lines, scale strip and shades are
 * cached bitmaps, so a change that affects them has to render them again or clear their flag.
 */
#include "window/displays/AnalyserDisplay.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace dsp;

namespace window {

namespace {

// Scales the colour's own alpha instead of replacing it, so a half transparent colour stays half
// transparent at 255 and fades from there.
gui::Color withAlpha(gui::Color c, int alpha) {
    c.a = static_cast<std::uint8_t>(gui::div255(c.a * alpha));
    return c;
}

// The caller owns the result. Without an animator the display falls back to a timer of its own.
IntervalTimer* newClock(GenericPluginInterface& window) {
    gui::Animator* animator = window.getAnimator();
    return animator ? animator->createClock() : IntervalTimer::create();
}

} // namespace

FrequencySpectrumDisplay::FrequencySpectrumDisplay(GenericPluginInterface& window)
    : FrequencyDisplay(window.getUserInterface()), window(&window) {
    gui::UserInterface& ui = window.getUserInterface();
    labelStrip.reset(ui.createBitmap());
    horizontalLine.reset(ui.createBitmap());
    verticalLine.reset(ui.createBitmap());
    leftShade.reset(ui.createBitmap());
    rightShade.reset(ui.createBitmap());
    labelText.reset(ui.createText());
    labelText->colour = labelColor.get();
    // The strip's hit height is the label height, also before the first label is drawn.
    labelText->text = std::string("0");
    timer.reset(newClock(window));
    timer->restart();

    // Fades stripAlpha between labelAlpha, when the pointer is off the scale, and 255, when it is
    // on it.
    labelFade.animator = window.getAnimator();
    labelFade.control = this;
    labelFade.flags = gui::AnimatedToggle::kRepaint;
    labelFade.offValue = labelAlpha;
    labelFade.onValue = 255;
    labelFade.target = &stripAlpha;
    labelFade.state = false;

    // Base 2 logarithms of 10 Hz and 30 kHz: 2^3.321928 is 10 and 2^14.872675 is about 30000.
    lowFrequency = 3.321928f;
    highFrequency = 14.872675f;
}

// The animator may still hold this display and the address of stripAlpha, so both are taken out
// before the memory goes. The window is used here and must therefore outlive the display.
FrequencySpectrumDisplay::~FrequencySpectrumDisplay() {
    if (gui::Animator* animator = window->getAnimator()) {
        if (animating) animator->removeAnimation(this);
        animator->setAnimation(nullptr, nullptr, &stripAlpha);
    }
}

void FrequencySpectrumDisplay::componentDeleted(gui::Component* component) {
    FrequencyDisplay::componentDeleted(component);
    // The plotter is being destroyed: its pointer is compared, never followed.
    const auto gone = std::remove_if(plotters.begin(), plotters.end(), [component](SpectrumPlotter* p) {
        return static_cast<gui::Component*>(p) == component;
    });
    if (gone == plotters.end()) return;
    plotters.erase(gone, plotters.end());
    // If the last enabled plotter has just gone, this also stops the animation.
    updateAnimation();
    invalidate();
}

bool FrequencySpectrumDisplay::hasVisibleSpectrum() const {
    return std::any_of(plotters.begin(), plotters.end(), [](const SpectrumPlotter* p) { return p && p->enabled; });
}

// Brings the animation in line with what is visible, and does nothing when they already agree. It
// has to be called after a change to the plotters or their enabled flags.
void FrequencySpectrumDisplay::updateAnimation() {
    const bool visible = hasVisibleSpectrum();
    if (visible == animating) return;
    gui::Animator* animator = window->getAnimator();
    if (animating && animator) animator->removeAnimation(this);
    // Without an animator this stays false, so a later call tries again.
    animating = visible && animator;
    if (animating) {
        // Otherwise the first step would count all the time the animation stood still.
        timer->restart();
        animator->setAnimation(this, this, this);
    } else {
        // One last repaint wipes the spectrum that was on screen.
        invalidate();
    }
}

void FrequencySpectrumDisplay::animate() {
    if (plotters.empty()) return;
    const int elapsed = static_cast<int>(timer->getElapsedMs());
    timer->restart();
    // All sources are locked before the first update and released after the last, so the plotters
    // read them while all are held. A source shared by two plotters is locked twice and unlocked
    // twice.
    for (SpectrumPlotter* p : plotters)
        if (SpectrumSource* s = p->getSource()) s->lock();
    for (SpectrumPlotter* p : plotters) p->update(elapsed);
    for (SpectrumPlotter* p : plotters)
        if (SpectrumSource* s = p->getSource()) s->unlock();
    invalidate();
}

// With a margin of 10, 80 pixels per octave and a low end of 4, x = 170 gives 160 / 80 + 4 = 6,
// which is 64 Hz. A scale of zero gives the low end instead of dividing by it.
float FrequencySpectrumDisplay::xToLog2(float x) const {
    const float s = pixelsPerOctave();
    if (s == 0.0f) return lowFrequency;
    return (x - static_cast<float>(margin.get())) / s + lowFrequency;
}

// What is left for the curves: a height of 300 with a bottom inset of 10, a scale of 20, a margin
// of 5 and a top inset of 4 leaves 300 - 10 - 20 - 10 - 4 - 1 = 255. A very low display can give a
// negative value.
int FrequencySpectrumDisplay::plotHeight() const {
    return getHeight() - plotBottomInset - scaleHeight - 2 * margin - plotTopInset - 1;
}

// The top level lands on the upper edge of the plot and the bottom level plotHeight() below it.
// From 0 down to -100 over 200 pixels, a level of -25 lies 50 pixels down.
float FrequencySpectrumDisplay::levelToY(float level) const {
    const float top = static_cast<float>(margin + plotTopInset);
    const float span = topLevel - bottomLevel;
    if (!(span != 0.0f)) return top;
    return top + (topLevel - level) * static_cast<float>(plotHeight()) / span;
}

// The inverse of levelToY(); a plot without height gives the top level.
float FrequencySpectrumDisplay::yToLevel(float y) const {
    const float h = static_cast<float>(plotHeight());
    if (!(h != 0.0f)) return topLevel;
    return topLevel - (y - static_cast<float>(margin + plotTopInset)) * (topLevel - bottomLevel) / h;
}

int FrequencySpectrumDisplay::edgeAlpha(int p, int length) const {
    // Counts from 1 at either end. With a length of 100 and a fade of 10, p = 0 and p = 99 give
    // 25, p = 4 gives 127, p = 9 gives 255, and positions outside give 0.
    const int d = std::max(std::min(p + 1, length - p), 0);
    const int fade = edgeFade;
    return fade > 0 && d < fade ? d * 255 / fade : 255;
}

void FrequencySpectrumDisplay::drawGridLine(gui::Canvas& canvas, int hz) {
    const float fx = frequencyToX(static_cast<float>(hz));
    // Written so that NaN fails as well: converting NaN or a huge float to int is undefined.
    if (!(std::fabs(fx) < 1e9f)) return;
    const int x = static_cast<int>(fx);
    // This is the fade towards the left and right edges; the fade at the line's own two ends is
    // already in the bitmap.
    const int alpha = gui::div255(edgeAlpha(x, getWidth() - rightInset) * std::clamp(gridAlpha.get(), 0, 255));
    canvas.blit(*verticalLine, gui::Rect(x, 0, x + 1, verticalLine->getHeight()), gui::Point(0, 0), alpha);
}

void FrequencySpectrumDisplay::renderGridBitmaps() {
    const gui::Color color = gridColor;
    auto render = [&](gui::Bitmap& bitmap, int length, bool vertical) {
        length = std::max(length, 0);
        if (vertical)
            bitmap.setSize(1, length);
        else
            bitmap.setSize(length, 1);
        bitmap.clear();
        const int fade = std::max(edgeFade.get(), 0);
        auto at = [&](int i) { return vertical ? gui::Point(0, i) : gui::Point(i, 0); };
        for (int i = fade; i < length - fade; ++i) bitmap.setPixel(at(i), color);
        // A line shorter than two fades gets ramps that meet in the middle. A length of 5 with a
        // fade of 10 gives n = 3 and alphas 25, 51, 76, 51, 25. With a fade of 0 the loop does not
        // run, so the division by fade is never reached.
        const int n = std::min(fade, (length + 1) / 2);
        for (int i = 0; i < n; ++i) {
            const int a = (i + 1) * 255 / fade;
            const gui::Color c = withAlpha(color, a);
            bitmap.setPixel(at(i), c);
            if (length - 1 - i != i) bitmap.setPixel(at(length - 1 - i), c);
        }
    };
    render(*verticalLine, getHeight(), true);
    render(*horizontalLine, getWidth() - rightInset, false);
}

// Besides the strip this fills labelPositions, which snapToLabel() reads. The flag is set before
// the early returns, so a strip left empty is not tried again until something clears the flag.
void FrequencySpectrumDisplay::renderFrequencyScale() {
    if (stripRendered) return;
    stripRendered = true;
    const int w = std::max(getWidth(), 0), h = getHeight();
    const int fadeHeight = std::max(labelFadeHeight.get(), 0);
    const int sh = std::max(std::max(fadeHeight / 2 + scaleHeight + margin, fadeHeight), 0);
    labelStrip->setSize(w, sh);
    labelStrip->clear();
    labelPositions.clear();
    if (w == 0 || sh == 0) return;
    gui::Canvas& canvas = labelStrip->getCanvas();
    if (gui::Bitmap* background = backgroundImage) {
        const gui::Point offset = backgroundOffset;
        // Row r takes the background row that lies behind it once the strip sits at the bottom,
        // with alpha rising from 0 at the top. The spectra, which are painted earlier, thus fade
        // out under the labels.
        for (int r = 0; r < sh; ++r) {
            const int alpha = fadeHeight > 0 ? std::min(r, fadeHeight) * 255 / fadeHeight : 255;
            canvas.blit(*background, gui::Rect(0, r, w, r + 1), gui::Point(offset.x, offset.y + h - sh + r), alpha);
        }
    }
    if (pixelsPerOctave() <= 0.0f) return;
    // Measures the tightest gap of a decade, 900 to 1000 Hz or about 0.152 octaves. At 100 pixels
    // per octave that is 15 pixels and d = 0, at 200 it is 30 and d = 1, at 300 it is 45 and d =
    // 2; more digits are labelled as d grows.
    const int d = std::min(static_cast<int>((frequencyToX(1000.0f) - frequencyToX(900.0f)) * 0.05f), 2);
    auto allowed = [d](int digit) {
        if (d <= 0) return digit == 1 || digit == 2 || digit == 5;
        if (d == 1) return digit == 1 || digit == 2 || digit == 3 || digit == 5 || digit == 7;
        return true;
    };
    const int right = w - 2 * margin, left = 2 * margin;
    if (frequencyToX(10.0f) > static_cast<float>(right)) return;
    labelText->colour = labelColor.get();
    for (int step = 10; step <= 100000; step *= 10) {
        for (int digit = 1; digit <= 9; ++digit) {
            const int f = digit * step;
            const int x = static_cast<int>(frequencyToX(static_cast<float>(f)));
            // x grows with the frequency, so nothing after the first label past the right limit
            // can fit.
            if (x > right) return;
            if (x <= left || !allowed(digit)) continue;
            labelPositions.push_back(log2Hz(static_cast<float>(f)));
            char text[16];
            // From 1000 up, f is a whole multiple of 1000, so the division loses nothing: 20000
            // becomes "20k".
            if (f < 1000)
                std::snprintf(text, sizeof text, "%d", f);
            else
                std::snprintf(text, sizeof text, "%dk", f / 1000);
            labelText->text = std::string(text);
            canvas.drawText(*labelText, gui::Point(x - labelText->getWidth() / 2, sh - labelBottom - labelText->getHeight()));
        }
    }
}

void FrequencySpectrumDisplay::drawSpectra(gui::Canvas& canvas, int alpha) {
    for (SpectrumPlotter* p : plotters)
        if (p->enabled) p->draw(canvas, alpha);
}

void FrequencySpectrumDisplay::drawFrequencyScale(gui::Canvas& canvas) {
    renderFrequencyScale();
    const int sh = labelStrip->getHeight();
    if (sh <= 0) return;
    canvas.blit(*labelStrip, gui::Rect(0, getHeight() - sh, labelStrip->getWidth(), getHeight()), gui::Point(0, 0),
                stripAlpha);
}

void FrequencySpectrumDisplay::drawRangeIndicators(gui::Canvas& canvas) {
    const int w = getWidth(), h = getHeight();
    // Made once a background exists, then kept until a resize clears the flag. The right shade is
    // the left one mirrored, so the left has to be filled first.
    if (!shadesRendered && backgroundImage.get()) {
        const gui::Point o = backgroundOffset;
        leftShade->copyWithFade(*backgroundImage.get(), gui::Rect(o.x, o.y, o.x + 150, o.y + h));
        rightShade->copyFlipped(*leftShade, 1);
        shadesRendered = true;
    }
    const float hiddenLow = lowFrequency - lowFrequency.getMinimum();
    const float hiddenHigh = highFrequency.getMaximum() - highFrequency;
    // The shade gets stronger with the hidden range: half an octave gives 60, one octave 120, and
    // from about 2.1 octaves on it is fully opaque. The limit of 1000 keeps the conversion to int
    // in range.
    const int a = static_cast<int>(std::min(hiddenLow * 120.0f, 1000.0f));
    if (a >= 1 && leftShade->getWidth() > 0)
        canvas.blit(*leftShade, gui::Rect(0, 0, leftShade->getWidth(), leftShade->getHeight()), gui::Point(0, 0),
                    std::min(a, 255));
    const int b = static_cast<int>(std::min(hiddenHigh * 120.0f, 1000.0f));
    if (b >= 1 && rightShade->getWidth() > 0)
        canvas.blit(*rightShade, gui::Rect(w - rightShade->getWidth(), 0, w, rightShade->getHeight()),
                    gui::Point(0, 0), std::min(b, 255));
}

// The order is the stacking: the strip covers the lower part of the spectra, and the shades lie
// over everything else.
void FrequencySpectrumDisplay::paint(gui::Canvas& canvas) {
    drawGrid(canvas);
    drawSpectra(canvas, 255);
    drawFrequencyScale(canvas);
    drawRangeIndicators(canvas);
}

// The one gate for dragging, wheel zoom and reset, so switching scaleEnabled off disables all
// three.
bool FrequencySpectrumDisplay::isOnFrequencyScale(gui::Point point) {
    if (!scaleEnabled) return false;
    const int h = getHeight();
    const int top = h - (labelBottom + labelText->getHeight() + labelText->getDrawOffset());
    return point.x >= 0 && point.x < getWidth() && point.y >= top && point.y < h;
}

void FrequencySpectrumDisplay::resetRange() {
    lowFrequency = lowFrequency.getMinimum();
    highFrequency = highFrequency.getMaximum();
}

void FrequencySpectrumDisplay::setView(float anchor, float position, float span) {
    if (!std::isfinite(anchor) || !std::isfinite(position) || !std::isfinite(span)) return;
    // Leaves room for at least two octaves below the upper limit.
    const float low = std::min(anchor - position * span, highFrequency.getMaximum() - 2.0f);
    lowFrequency = low;
    // Reads the property back instead of using low, so any limit applied to it moves the upper end
    // too.
    highFrequency = span + lowFrequency;
}

// Returns the first label within 20 pixels, the lower one if two are that close, so that zooming
// holds a labelled frequency in place. Without a near label the value comes back unchanged.
float FrequencySpectrumDisplay::snapToLabel(float l) const {
    const float s = pixelsPerOctave();
    const float x = (l - lowFrequency) * s;
    for (float p : labelPositions)
        if (std::fabs((p - lowFrequency) * s - x) <= 20.0f) return p;
    return l;
}

// Records the view at the start of a drag. Later moves are worked out from this record and not
// from the previous step, so rounding does not add up. Mode 1 pans and mode 2 zooms.
void FrequencySpectrumDisplay::startDrag(gui::Point point, int mode) {
    pressPoint = lastPoint = point;
    dragMode = mode;
    dragSpan = highFrequency - lowFrequency;
    dragAnchor = snapToLabel(xToLog2(static_cast<float>(point.x)));
    dragAnchorPosition = dragSpan != 0.0f ? (dragAnchor - lowFrequency) / dragSpan : 0.0f;
}

void FrequencySpectrumDisplay::pressFrequencyScale(gui::Point point, std::uint32_t mods) {
    if (!isOnFrequencyScale(point)) return;
    if (mods & 64) {
        resetRange();
        return;
    }
    dragVelocity[0] = dragVelocity[1] = 0.0f;
    startDrag(point, 2);
}

void FrequencySpectrumDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    gui::Control::onMouseDown(button, point, mods);
    pressFrequencyScale(point, mods);
}

void FrequencySpectrumDisplay::onMouseDrag(gui::Point point, std::uint32_t mods) {
    gui::Control::onMouseDrag(point, mods);
    // Without a drag the move counts as hovering and only fades the labels in or out.
    if (dragMode == 0) {
        labelFade.animator = window->getAnimator();
        labelFade.set(isOnFrequencyScale(point));
        return;
    }
    const float dx = static_cast<float>(point.x - lastPoint.x), dy = static_cast<float>(point.y - lastPoint.y);
    // Smooths the movement so that one stray step does not flip the mode: steady steps of 10
    // pixels give 1, 1.9, 2.71 and so on.
    dragVelocity[0] = 0.9f * dragVelocity[0] + 0.1f * dx;
    dragVelocity[1] = 0.9f * dragVelocity[1] + 0.1f * dy;
    lastPoint = point;
    const int wanted = std::fabs(dragVelocity[1]) > std::fabs(dragVelocity[0]) ? 2 : 1;
    // Starting afresh at the current point avoids a jump of the view when the mode changes. The
    // span is read below this line because startDrag() may have just renewed it.
    if (wanted != dragMode && std::fabs(dragVelocity[0] - dragVelocity[1]) > 0.5f) startDrag(point, wanted);
    float span = dragSpan, shift = 0.0f;
    // Zooming by 100 pixels down doubles the span and 100 up halves it, never below two octaves.
    // When panning, 50 pixels to the right at 100 pixels per octave shift the view by -0.5, so the
    // picture follows the pointer.
    if (dragMode == 2)
        span = std::max(dragSpan * std::exp2(static_cast<float>(point.y - pressPoint.y) * 0.01f), 2.0f);
    else
        shift = xToLog2(static_cast<float>(pressPoint.x)) - xToLog2(static_cast<float>(point.x));
    setView(dragAnchor + shift, dragAnchorPosition, span);
}

void FrequencySpectrumDisplay::onMouseUp(int button, gui::Point point, std::uint32_t mods) {
    dragMode = 0;
    gui::Control::onMouseUp(button, point, mods);
}

void FrequencySpectrumDisplay::onMouseExit() {
    labelFade.animator = window->getAnimator();
    labelFade.set(false);
    gui::Control::onMouseExit();
}

bool FrequencySpectrumDisplay::onWheelSpeed(gui::Point point, std::uint32_t, float value, int) {
    if (!isOnFrequencyScale(point)) return false;
    const float span = highFrequency - lowFrequency;
    const float anchor = snapToLabel(xToLog2(static_cast<float>(point.x)));
    const float position = span != 0.0f ? (anchor - lowFrequency) / span : 0.0f;
    // A value of 0.2 takes one octave off the span, and negative values widen it.
    setView(anchor, position, std::max(span - value * 5.0f, 2.0f));
    return true;
}

void FrequencySpectrumDisplay::propertyChanged(const void* property) {
    if (property == &edgeFade || property == &gridColor || property == &rightInset) {
        renderGridBitmaps();
        invalidate();
    } else if (property == &gridAlpha) {
        invalidate();
    } else if (property == &labelColor || property == &labelBottom || property == &labelFadeHeight) {
        labelText->colour = labelColor.get();
        stripRendered = false;
        invalidate();
    } else if (property == &labelAlpha) {
        labelFade.offValue = labelAlpha;
        labelFade.onValue = 255;
        // Set directly, so the new value shows at once without waiting for the next fade.
        stripAlpha = labelFade.state ? 255 : labelAlpha.get();
        invalidate();
    } else if (property == &plotTopInset || property == &scaleHeight || property == &bottomLevel) {
        invalidate();
    } else if (property == &margin || property == &lowFrequency || property == &highFrequency) {
        stripRendered = false;
        invalidate();
    } else if (property == &scaleEnabled) {
        if (scaleEnabled) {
            // The view at this moment becomes the outer limit for zooming and the target of
            // resetRange(). Both ends are copied first, so that limiting one property cannot alter
            // the range given to the other.
            const float low = lowFrequency, high = highFrequency;
            lowFrequency.setRange(low, high);
            highFrequency.setRange(low, high);
        }
    }
    FrequencyDisplay::propertyChanged(property);
}

void FrequencySpectrumDisplay::onResized() {
    gui::Control::onResized();
    // An elapsed time of 0 lets the plotters take in the new size without moving on in time.
    for (SpectrumPlotter* p : plotters) p->update(0);
    renderGridBitmaps();
    stripRendered = false;
    shadesRendered = false;
}

} // namespace window
