/*
 * Shows levels by polling: in the meter an animation tick just asks for a repaint, and painting
 * then reads the current level and peak from a LevelSource. The base display converts between
 * levels and pixels; the segmented meter uses that to find which levels fit on it and to snap them
 * to whole segments. With a style, its background and a fully lit picture are rendered ahead, and
 * painting copies the lit part. A new origin, orientation or size therefore has to refresh
 * geometry and pictures before the next paint.
 */
#include "window/displays/LevelMeter.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace dsp;

namespace window {

// ---- LevelDisplay

LevelDisplay::LevelDisplay(gui::UserInterface& ui, gui::Animator* animator) : gui::Control(ui), animator(animator) {
    // The animator may be null; the control then gets no ticks and repaints only when something
    // else invalidates it.
    if (animator) animator->setAnimation(this, this, this);
}

LevelDisplay::~LevelDisplay() {
    // Unregisters before the object is gone, or the animator would be left with a pointer to a
    // dead control.
    if (animator) animator->removeAnimation(this);
}

// With rangeMapping 0, scale is pixels per unit and origin the pixel of display value 0: with
// scale 4 and origin 10 a vertical display puts -5 at 10 + 20 = 30. Otherwise rangeMinimum to
// rangeMaximum fill the control, ending exactly on its first and last pixel.
float LevelDisplay::valueToPixel(float value) const {
    const float u = toDisplay ? toDisplay(value) : value;
    const bool vertical = isVertical();
    if (rangeMapping == 0) return vertical ? origin - u * scale : u * scale + origin;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float span = rangeMaximum - rangeMinimum;
    if (vertical) return (u - rangeMinimum) * -(h - 1) / span + (h - 1);
    return (w - 1) * (u - rangeMinimum) / span;
}

// Inverse of valueToPixel, provided fromDisplay undoes toDisplay. The two must be changed
// together, since the meter's limits come from here and its bars from there.
float LevelDisplay::pixelToValue(float p) const {
    float v;
    const bool vertical = isVertical();
    if (rangeMapping == 0) {
        v = vertical ? (origin - p) / scale : (p - origin) / scale;
    } else {
        const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
        v = vertical ? (rangeMinimum - rangeMaximum) * p / (h - 1) + rangeMaximum
                     : (rangeMaximum - rangeMinimum) * p / (w - 1) + rangeMinimum;
    }
    return fromDisplay ? fromDisplay(v) : v;
}

void LevelDisplay::propertyChanged(const void* property) {
    gui::Control::propertyChanged(property);
    if (property == &rangeMapping || property == &rangeMaximum || property == &rangeMinimum || property == &scale ||
        property == &origin || property == &enabled)
        invalidate();
}

void LevelDisplay::animate() {
    if (enabled) invalidate();
}

// ---- LevelMeterDisplay

LevelMeterDisplay::Style::Style(gui::UserInterface& ui)
    : gui::Component(ui), segmentImage(ui.createBitmap()), capImage(ui.createBitmap()) {}

// Defaulted here because deleting the unique_ptr members needs the complete gui::Bitmap, which the
// header only declares.
LevelMeterDisplay::Style::~Style() = default;

LevelMeterDisplay::LevelMeterDisplay(Style* style, gui::Animator* animator)
    : LevelDisplay(style->getUserInterface(), animator), background(style->getUserInterface().createBitmap()),
      litBitmap(style->getUserInterface().createBitmap()), style(style) {
    litBitmap->changed.addListener(this, &LevelMeterDisplay::litBitmapChanged);
    const gui::Bitmap& segment = *style->segmentImage;
    // The segment image decides the layout: one wider than tall is stacked vertically, so a 10 x 3
    // image gives a meter 10 wide with segmentSize 3. An image without width leaves orientation
    // and size as they were.
    if (segment.getWidth() > segment.getHeight()) {
        orientation = 1;
        setSize(segment.getWidth(), getHeight());
        segmentSize = segment.getHeight();
    } else if (segment.getWidth() > 0) {
        orientation = 0;
        setSize(segment.getHeight(), getHeight());
        segmentSize = segment.getWidth();
    }
}

LevelMeterDisplay::LevelMeterDisplay(gui::UserInterface& ui, gui::Animator* animator)
    : LevelDisplay(ui, animator), background(ui.createBitmap()), litBitmap(ui.createBitmap()), style(nullptr) {
    litBitmap->changed.addListener(this, &LevelMeterDisplay::litBitmapChanged);
}

LevelMeterDisplay::~LevelMeterDisplay() {
    // The bitmap is a member and still alive here; it is destroyed after this body.
    litBitmap->changed.removeListener(this, &LevelMeterDisplay::litBitmapChanged);
}

// Without a style the bitmap drives the control's size, and a square one counts as vertical.
void LevelMeterDisplay::litBitmapChanged(NotifyEvent::Argument) {
    // With a style the meter draws its own bitmaps to its size.
    if (style) return;
    setSize(litBitmap->getWidth(), litBitmap->getHeight());
    orientation = litBitmap->getWidth() <= litBitmap->getHeight() ? 1 : 0;
}

// Finds the levels at both ends of the meter, which drawBar clamps to. The low end is taken at a
// whole number of segments from origin: vertical with height 100, origin 10, segmentSize 4 and
// scale 4, d = 90 gives k = 23, so pixel 102 and levelLow -23, while levelHigh is 2.5.
void LevelMeterDisplay::updateMeterGeometry() {
    float d;
    if (isVertical()) {
        levelHigh = pixelToValue(0.0f);
        d = static_cast<float>(getHeight() - origin);
    } else {
        levelHigh = pixelToValue(static_cast<float>(getWidth()));
        d = static_cast<float>(-origin);
    }
    // Guards the division against a segment size of 0.
    const int seg = std::max(1, segmentSize.get());
    const float k = std::ceil(d / static_cast<float>(seg));
    levelLow = pixelToValue(static_cast<float>(static_cast<int>(static_cast<float>(seg) * k + origin)));
}

// Rounds towards the higher level, so a segment that is only partly reached lights whole. With
// origin 10, scale 4 and segmentSize 4, vertical, -4.9 falls at 29.6 and snaps to 26.
int LevelMeterDisplay::snapToSegment(float value) const {
    const float p = valueToPixel(value);
    const int seg = std::max(1, segmentSize.get());
    float r = (p - origin) / static_cast<float>(seg);
    r = isVertical() ? std::floor(r) : std::ceil(r);
    // Written as a negated test so that NaN is caught too, before the conversion to int.
    if (!(std::fabs(r) < 1e6f)) return origin; // a degenerate mapping
    return static_cast<int>(r * static_cast<float>(seg) + origin);
}

// Copies from the lit picture at the same coordinates it draws to, so a segment's colour depends
// on its place and not on the level. Level 0 of the source gives the bar, level 1 the peak mark.
void LevelMeterDisplay::drawBar(gui::Canvas& canvas, LevelSource* source, int offset, int thickness) {
    if (!source) return;
    const float lo = std::min(levelLow, levelHigh), hi = std::max(levelLow, levelHigh);
    // std::clamp would pass NaN through, so it is mapped to the lowest level first.
    auto clampLevel = [&](float v) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
    const float a = clampLevel(source->getLevel(0)), b = clampLevel(source->getLevel(1));
    const int pa = snapToSegment(a), pb = snapToSegment(b);
    const int seg = segmentSize, o = origin, h = getHeight();
    gui::Rect bar, peak;
    gui::Point peakSource;
    if (isVertical()) {
        bar = {offset, pa, offset + thickness, h};
        // Below the origin the peak is a single segment; above it the mark stretches down to the
        // origin.
        peak = {offset, pb, offset + thickness, std::max(pb + seg, o)};
        if (clipAtOrigin) {
            // With clipAtOrigin nothing is drawn above the origin. A peak beyond it is shown in
            // the first segment below instead.
            bar.top = std::max(pa, o);
            if (pb < o) peak = {offset, o, offset + thickness, o + seg};
        }
        peakSource = peak.topLeft();
        // The moved mark keeps the colour of the segment just above the origin: with origin 10 and
        // segment 4 it is drawn at 10 to 14 but copied from 6.
        if (clipAtOrigin && pb < o) peakSource.y -= seg;
    } else {
        bar = {0, offset, pa, offset + thickness};
        peak = {std::min(pb - seg, o), offset, pb, offset + thickness};
        if (clipAtOrigin) {
            bar.right = std::min(pa, o);
            if (pb > o) peak = {o - seg, offset, o, offset + thickness};
        }
        peakSource = peak.topLeft();
        if (clipAtOrigin && pb > o) peakSource.x += seg;
    }
    canvas.blit(*litBitmap, bar, bar.topLeft());
    canvas.blit(*litBitmap, peak, peakSource);
}

void LevelMeterDisplay::paint(gui::Canvas& canvas) {
    canvas.blit(*background, getLocalRect(), gui::Point());
    const int t = isVertical() ? getWidth() : getHeight();
    if (sources[0] && !sources[1]) {
        drawBar(canvas, sources[0], 0, t);
    } else {
        // Leaves a one-pixel gap between the channels: 21 pixels give 0 to 10 and 11 to 21. A
        // missing source leaves its half showing background.
        const int half = (t - 1) / 2;
        drawBar(canvas, sources[0], 0, half);
        drawBar(canvas, sources[1], half + 1, half);
    }
}

void LevelMeterDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    LevelDisplay::onMouseDown(button, point, mods);
    // Only a click on the part past the origin, towards higher levels, resets the peaks, and it
    // does so for both channels.
    const bool beyond = isVertical() ? point.y < origin : point.x > origin;
    if (!beyond) return;
    for (LevelSource* s : sources)
        if (s) s->resetPeaks();
}

void LevelMeterDisplay::propertyChanged(const void* property) {
    LevelDisplay::propertyChanged(property);
    if (property == &scale || property == &origin || property == &segmentSize || property == &orientation)
        updateMeterGeometry();
    // scale and segmentSize are left out because the pictures depend on neither: their segment
    // step comes from the style's image.
    if (property == &origin || property == &orientation) rebuildBitmaps();
}

void LevelMeterDisplay::onResized() {
    LevelDisplay::onResized();
    updateMeterGeometry();
    rebuildBitmaps();
}

// Does nothing without a style, where the caller owns the content of the lit bitmap.
void LevelMeterDisplay::rebuildBitmaps() {
    const int w = getWidth(), h = getHeight();
    if (!style || w <= 0 || h <= 0) return;
    const bool vertical = isVertical();
    background->setSize(w, h);
    background->clear();
    background->fillGradient(background->getBounds(), style->backgroundGradient, vertical ? 3 : 0);
    gui::Bitmap& cap = *style->capImage;
    if (cap.getWidth() > 0 && cap.getHeight() > 0) {
        gui::Canvas& c = background->getCanvas();
        c.clip = background->getBounds();
        c.origin = gui::Point();
        // The cap sits at the high end: the top, or the right when horizontal.
        const gui::Point at = vertical ? gui::Point(0, 0) : gui::Point(w - cap.getWidth(), 0);
        c.blit(cap, gui::Rect(at.x, at.y, at.x + cap.getWidth(), at.y + cap.getHeight()), gui::Point());
    }
    renderSegments(*background, gui::Rect(0, cap.getHeight(), w, h), style->unlitGradient, 0.0f);
    litBitmap->setSize(w, h);
    litBitmap->clear();
    // The negative start puts the top of a vertical meter at a gradient position below 0: origin
    // 10 and height 100 give -0.1, running to 1 at the bottom.
    renderSegments(*litBitmap, gui::Rect(0, 0, w, h), style->litGradient,
                   -static_cast<float>(origin.get()) / static_cast<float>(h));
}

// Tiles the style's segment image along rect, tinting each copy by its place. Requires a style,
// which rebuildBitmaps has checked.
void LevelMeterDisplay::renderSegments(gui::Bitmap& target, const gui::Rect& rect, gui::Gradient& gradient,
                                       float start) {
    gui::Bitmap& segment = *style->segmentImage;
    const bool vertical = isVertical();
    const int seg = vertical ? segment.getHeight() : segment.getWidth();
    if (seg <= 0 || rect.isEmpty()) return;
    const int length = vertical ? rect.height() : rect.width();
    // One extra segment covers the remainder, and the clip trims it: length 100 with segments of 3
    // gives 34, the last from 99 to 102.
    const int count = length / seg + 1;
    std::unique_ptr<gui::Bitmap> tinted(getUserInterface().createBitmap());
    gui::Canvas& c = target.getCanvas();
    c.clip = target.getBounds();
    c.origin = gui::Point();
    for (int k = 0; k < count; ++k) {
        const gui::Point corner = vertical ? gui::Point(rect.left, rect.top + k * seg) : gui::Point(rect.left + k * seg, rect.top);
        const float t = static_cast<float>(k * seg) / static_cast<float>(length);
        // The low end of the meter is position 1 and the high end is start, so horizontal runs the
        // other way.
        const float position = vertical ? start + (1.0f - start) * t : 1.0f + (start - 1.0f) * t;
        const gui::ColorF f = gradient.getColorAt(position);
        // Clamped because converting a float outside 0 to 255 to a byte is undefined.
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
        tinted->colorize(segment, gui::Color(byte(f.r), byte(f.g), byte(f.b), byte(f.a)), 1);
        c.blit(*tinted, gui::Rect(corner.x, corner.y, corner.x + segment.getWidth(), corner.y + segment.getHeight()),
               gui::Point());
    }
}

// ---- LevelPeakLabel

std::string formatPeakLevel(float p, bool* over) {
    if (over) *over = false;
    // The negated test sends NaN to "-INF" as well.
    if (!(p > -99.0f)) return "-INF";
    // Rounds up to tenths so that the slightest over still shows: 0.01 becomes +0.1 and counts as
    // over.
    const float v = std::ceil(p * 10.0f) / 10.0f;
    if (over) *over = v > 0.0f;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.*f", 1, static_cast<double>(v));
    std::string text(buffer);
    // Drops the sign of zero: -0.05 rounds up to -0.0 and is shown as "0.0".
    if (std::fabs(v) <= 1.1920929e-7f) return text.substr(1, 3);
    // Two-digit values lose their decimal to stay short: "-12.3" becomes "-12", while "-3.2" is
    // kept.
    if (text.size() > 3 && text[3] == '.') text.resize(3);
    return text;
}

LevelPeakLabel::LevelPeakLabel(gui::UserInterface& ui, gui::Animator* animator) : gui::Label(ui), animator(animator) {
    if (animator) animator->setAnimation(this, this, this);
}

LevelPeakLabel::~LevelPeakLabel() {
    if (animator) animator->removeAnimation(this);
}

// Without a source the text is empty and in the normal colour.
void LevelPeakLabel::updateText() {
    gui::Color colour = normalColor;
    std::string text;
    if (source) {
        bool over = false;
        text = formatPeakLevel(source->getLevel(2), &over);
        if (over) colour = overColor;
    }
    getText(0).text = text;
    getText(0).colour = colour;
    invalidate();
}

void LevelPeakLabel::propertyChanged(const void* property) {
    gui::Label::propertyChanged(property);
    // The colour is chosen in updateText, so a new one takes effect only by running it again.
    if (property == &overColor || property == &normalColor) updateText();
}

void LevelPeakLabel::onClick() {
    gui::Label::onClick();
    // The text is not touched here; it follows at the next updateText.
    if (source) source->resetPeaks();
}

} // namespace window
