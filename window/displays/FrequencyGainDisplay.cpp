/*
 * Lays a gain axis in dB, symmetric around 0, over the spectrum display and draws its lines and
 * labels on top of the curves. gainRange is the range aimed at and shownRange the one on screen,
 * animated towards it; the pixel conversions use shownRange, so the lines follow the animation. A
 * range parameter can pick the range from a table, and autoAdjustRange steps that parameter, then
 * waits until the step has come back. renderedRange is the range for which the label bitmaps were
 * drawn, and 0 marks them as stale.
 */
#include "window/displays/FrequencyGainDisplay.h"

#include "framework/PluginParameter.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace framework;

namespace window {

namespace {

// The gain lines of a range: from +n down to -n in steps of 1, 3 or 10 dB.
struct GainLines {
    int n;
    int step;
    // A range of 6 gives a line per dB, 12 gives 12, 9, 6 and so on, 30 gives steps of 10. A range
    // that is not finite leaves the single line at 0.
    explicit GainLines(float range) {
        n = std::isfinite(range) ? static_cast<int>(std::lround(std::clamp(range, -1000.0f, 1000.0f))) : 0;
        step = n < 7 ? 1 : n < 16 ? 3 : 10;
    }
};

int roundLevel(float level) {
    return std::isfinite(level) ? static_cast<int>(std::lround(std::clamp(level, -1e6f, 1e6f))) : 0;
}

} // namespace

FrequencyGainDisplay::FrequencyGainDisplay(GenericPluginInterface& window) : FrequencySpectrumDisplay(window) {
    rightInset = 10;
    gui::UserInterface& ui = window.getUserInterface();
    gainScaleBitmap.reset(ui.createBitmap());
    levelScaleBitmap.reset(ui.createBitmap());
}

FrequencyGainDisplay::~FrequencyGainDisplay() {
    // shownRange dies with this object, so its animation in the animator must end first.
    if (gui::Animator* animator = window->getAnimator()) animator->setAnimation(nullptr, nullptr, &shownRange);
}

// The table is kept by pointer and must outlive its use here. Without a positive size the
// parameter's maximum serves as the last index.
void FrequencyGainDisplay::setRangeParameter(AbstractPluginParameter* parameter, const float* table, int tableSize) {
    rangeParameter = parameter;
    rangeTable = table;
    rangeTableSize = table ? std::max(tableSize, 0) : 0;
}

// Pixels from the 0 dB line to either end of the gain area.
int FrequencyGainDisplay::gainHalfHeight() const {
    return (getHeight() - 2 * margin - plotTopInset - gainBottomInset - scaleHeight - 1) / 2;
}

// With a range of 12, a half height of 120 and no top inset, +12 is at 0, +6 at 60, 0 at 120 and
// -12 at 240. A zero range puts every gain at the top.
float FrequencyGainDisplay::gainToY(float gain) const {
    const float r = shownRange;
    const float top = static_cast<float>(plotTopInset + margin);
    if (!(r != 0.0f)) return top;
    return (r - gain) / r * static_cast<float>(gainHalfHeight()) + top;
}

float FrequencyGainDisplay::yToGain(float y) const {
    const float r = shownRange;
    const int h = gainHalfHeight();
    if (h == 0) return r;
    return r - (y - static_cast<float>(plotTopInset + margin)) * r / static_cast<float>(h);
}

// Needs both the parameter and the table; the callers check for them.
float FrequencyGainDisplay::rangeForParameterValue() const {
    const float v = rangeParameter->getValue();
    long idx = std::isfinite(v) ? std::lround(std::clamp(v, -1e6f, 1e6f)) : 0;
    // A value outside the table (an old or damaged preset) reads the nearest entry.
    long last = rangeTableSize > 0 ? rangeTableSize - 1 : std::lround(std::max(rangeParameter->getMaximum(), 0.0f));
    idx = std::clamp(idx, 0L, last);
    return rangeTable[idx];
}

// Takes over the parameter's range without animation. A running one is ended first, or it would go
// on changing shownRange, and shownRange is set before gainRange so that the animation started by
// the latter has no distance to cover.
void FrequencyGainDisplay::applyRangeParameter() {
    if (!rangeParameter || !rangeTable) return;
    const float r = rangeForParameterValue();
    if (r == shownRange.get()) return;
    if (gui::Animator* animator = window->getAnimator()) animator->setAnimation(nullptr, nullptr, &shownRange);
    shownRange = r;
    gainRange = r;
    invalidate();
}

void FrequencyGainDisplay::onParameterChanged(int32_t index) {
    if (!rangeParameter || !rangeTable) return;
    // An index of -1 counts as a match too.
    if (index != -1 && index != rangeParameter->getIndex()) return;
    // The step came back, changed or not: a clamped step must not block the next one.
    adjusting = false;
    const float r = rangeForParameterValue();
    if (r != gainRange.get()) gainRange = r;
}

void FrequencyGainDisplay::autoAdjustRange(float gain) {
    // No new step while one is pending or the range is still moving, since the limits below hold
    // only for a settled range.
    if (!autoRangeEnabled || !rangeParameter || adjusting || shownRange.get() != gainRange.get()) return;
    const float v = rangeParameter->getValue();
    const float idx = std::trunc(v);
    const float h = static_cast<float>(gainHalfHeight());
    // A gain may pass the range by 30 pixels or 10 %, whichever is less. With a range of 12 and a
    // half height of 120, 30 pixels are 3 dB, so the limit is 13.2 rather than 15.
    const float limit = std::min(gainRange + 30.0f / (h / shownRange), gainRange * 1.1f);
    if (idx < rangeParameter->getMaximum() && gain >= limit)
        stepRange(1);
    else if (!rangeStack.empty() && gain < rangeStack.back())
        stepRange(-1);
}

void FrequencyGainDisplay::stepRange(int direction) {
    if (!rangeParameter || direction == 0) return;
    if (direction > 0)
        rangeStack.push_back(gainRange);
    else if (!rangeStack.empty())
        rangeStack.pop_back();
    // Set before setValue, because a value reported back at once clears it in onParameterChanged.
    adjusting = true;
    rangeParameter->setValue(std::trunc(rangeParameter->getValue() + static_cast<float>(direction)), 0);
}

void FrequencyGainDisplay::drawGainGrid(gui::Canvas& canvas) {
    const GainLines lines(shownRange);
    const int h = getHeight();
    const int length = horizontalLine->getWidth();
    // Fades lines near the top and bottom edges: with an edgeFade of 40, y = 9 is 10 pixels deep
    // and yields 63, which makes a gain line's alpha 79 instead of 127. The 0 dB line ignores the
    // fade.
    auto fadeAt = [&](int y) {
        const int d = std::max(std::min(y + 1, h - y), 0);
        return edgeFade > 0 && d < edgeFade ? d * 255 / edgeFade : 255;
    };
    for (int g = lines.n; g >= -lines.n; g -= lines.step) {
        const int y = static_cast<int>(gainToY(static_cast<float>(g)));
        const int alpha = g == 0 ? 255 : fadeAt(y) / 4 + 64;
        canvas.blit(*horizontalLine, gui::Rect(0, y, length, y + 1), gui::Point(0, 0), alpha);
    }
    const int s = levelGridStep;
    if (s < 1) return;
    const int l0 = roundLevel(yToLevel(gainToY(static_cast<float>(-lines.n))));
    // Level lines continue below the lowest gain line at multiples of s. If that line is at -47
    // and s is 10, -57 / 10 truncates to -5 and the first one is at -50.
    for (int level = (l0 - s) / s * s; static_cast<float>(level) >= bottomLevel; level -= s) {
        const int y = static_cast<int>(levelToY(static_cast<float>(level)));
        canvas.blit(*horizontalLine, gui::Rect(0, y, length, y + 1), gui::Point(0, 0), fadeAt(y) / 8 + 16);
    }
}

// y is the vertical centre of the label; side 0 aligns it left, any other value right. A non-empty
// text replaces the number.
void FrequencyGainDisplay::drawLabel(gui::Bitmap& bitmap, int y, int side, int value, const std::string& text) {
    char buffer[24];
    if (!text.empty())
        labelText->text = text;
    else {
        std::snprintf(buffer, sizeof buffer, value >= 1 ? "+%d" : "%d", value);
        labelText->text = std::string(buffer);
    }
    // The size can be read only now that the text is set.
    const int x = side == 0 ? 4 : bitmap.getWidth() - labelText->getWidth() - 4;
    bitmap.getCanvas().drawText(*labelText, gui::Point(x, y - labelText->getHeight() / 2));
}

void FrequencyGainDisplay::renderScales() {
    renderedRange = shownRange;
    const int h = std::max(getHeight(), 0);
    gainScaleBitmap->setSize(24, h);
    gainScaleBitmap->clear();
    levelScaleBitmap->setSize(levelScaleSide != 0 ? 30 : 56, h);
    levelScaleBitmap->clear();
    const int levelSide = levelScaleSide != 0 ? 1 : 0;
    gui::Color levelColor = labelColor;
    levelColor.a = static_cast<std::uint8_t>(gui::div255(levelColor.a * std::clamp(labelAlpha.get(), 0, 255)));

    const GainLines lines(shownRange);
    for (int g = lines.n; g >= -lines.n; g -= lines.step) {
        const int y = static_cast<int>(gainToY(static_cast<float>(g)));
        // The topmost gain line gets no gain label.
        if (g < lines.n) {
            labelText->colour = gainLabelColor.get();
            drawLabel(*gainScaleBitmap, y, 1, g, std::string());
        }
        // With a step of 0 the levels are read off at the gain lines; a positive step labels its
        // own levels in the loop further down.
        if (levelGridStep == 0) {
            labelText->colour = levelColor;
            const bool spectrum = g == lines.n && levelScaleSide == 0;
            drawLabel(*levelScaleBitmap, y, levelSide, roundLevel(yToLevel(static_cast<float>(y))),
                      spectrum ? std::string("Spectrum") : std::string());
        }
    }
    const int s = levelGridStep;
    if (s >= 1) {
        labelText->colour = levelColor;
        const float top = topLevel;
        const int first = std::isfinite(top) ? static_cast<int>(std::trunc(std::clamp(top, -1e6f, 1e6f))) : 0;
        for (int level = first; static_cast<float>(level) >= bottomLevel; level -= s)
            drawLabel(*levelScaleBitmap, static_cast<int>(levelToY(static_cast<float>(level))), levelSide, level,
                      std::string());
    }
    // labelText is shared with the base class, so the colour is put back.
    labelText->colour = labelColor.get();
}

void FrequencyGainDisplay::drawGainScale(gui::Canvas& canvas) {
    // During a range animation this renders the labels anew on each paint that finds a different
    // range.
    if (std::fabs(shownRange - renderedRange) > 1.1920929e-7f) renderScales();
    int x = getWidth();
    if (!(levelScaleOnlyWithSpectra && !hasVisibleSpectrum())) {
        const int lw = levelScaleBitmap->getWidth(), lh = levelScaleBitmap->getHeight();
        if (levelScaleSide != 0) {
            canvas.blit(*levelScaleBitmap, gui::Rect(x - lw, 0, x, lh), gui::Point(0, 0), 255);
            x -= gainScaleBitmap->getWidth();
        } else {
            canvas.blit(*levelScaleBitmap, gui::Rect(0, 0, lw, lh), gui::Point(0, 0), 255);
        }
    }
    canvas.blit(*gainScaleBitmap, gui::Rect(x - gainScaleBitmap->getWidth(), 0, x, gainScaleBitmap->getHeight()),
                gui::Point(0, 0), 255);
}

// Replaces the base class's paint, so the order is fixed here: the curves cover the frequency
// grid, and the gain lines and labels lie over both.
void FrequencyGainDisplay::paint(gui::Canvas& canvas) {
    drawGrid(canvas);
    drawSpectra(canvas, 255);
    drawFrequencyScale(canvas);
    drawRangeIndicators(canvas);
    drawGainGrid(canvas);
    drawGainScale(canvas);
}

void FrequencyGainDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    gui::Control::onMouseDown(button, point, mods);
    pressFrequencyScale(point, mods);
    // Forgets earlier automatic steps, so a new drag cannot narrow the range below the one it
    // started with.
    rangeStack.clear();
    if (button == gui::LeftButton) rangeAtPress = shownRange;
}

void FrequencyGainDisplay::onMouseUp(int button, gui::Point point, std::uint32_t mods) {
    dragMode = 0;
    gui::Control::onMouseUp(button, point, mods);
    rangeStack.clear();
}

void FrequencyGainDisplay::onResized() {
    FrequencySpectrumDisplay::onResized();
    // The label bitmaps are as high as the display and have to be drawn for the new height.
    renderedRange = 0;
}

void FrequencyGainDisplay::propertyChanged(const void* property) {
    if (property == &gainRange) {
        adjusting = false;
        // Moves shownRange to the new range through the animator; its changes arrive here again
        // and request the repaints.
        gui::animate(window->getAnimator(), shownRange, gainRange.get(), this);
        invalidate();
    } else if (property == &shownRange) {
        invalidate();
    } else if (property == &labelColor || property == &plotBottomInset || property == &gainBottomInset ||
               property == &gainLabelColor || property == &levelScaleSide || property == &levelGridStep ||
               property == &bottomLevel) {
        // These values are baked into the label bitmaps, so a repaint alone would show the old
        // ones.
        renderedRange = 0;
        invalidate();
    }
    FrequencySpectrumDisplay::propertyChanged(property);
}

} // namespace window
