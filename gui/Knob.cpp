#include "gui/Knob.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Inset.h"
#include "gui/ImageSource.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gui {

namespace {

double frac(double v) { return v - std::floor(v); }

bool close(float a, float b, float tolerance) {
    return std::fabs(a - b) < tolerance || std::fabs(a + 1 - b) < tolerance || std::fabs(a - 1 - b) < tolerance;
}

bool hasPixels(const Bitmap& b) { return b.getWidth() > 0 && b.getHeight() > 0; }

} // namespace

Knob::Style::Style(UserInterface& ui) : Component(ui) {
    for (auto& image : images) image.reset(ui.createBitmap());
}

Knob::Style::~Style() = default;

void Knob::Style::loadImages(std::string_view backNormal, std::string_view overlayNormal, std::string_view backActive,
                             std::string_view overlayActive, std::string_view overlayRotate,
                             std::string_view overlayDown) {
    if (!backNormal.empty()) loadImage(*images[BackNormal], backNormal);
    if (!backActive.empty()) loadImage(*images[BackActive], backActive);
    loadImage(*images[OverlayNormal], overlayNormal);
    loadImage(*images[OverlayActive], overlayActive);
    loadImage(*images[OverlayRotate], overlayRotate);
    loadImage(*images[OverlayDown], overlayDown);
    if (outerRadius == 0) outerRadius = images[BackNormal]->getWidth() / 2 - 2;
}

Knob::Knob(UserInterface& ui, Style& style, IntervalTimer* dragClock)
    : RolloverValueControl(ui), dragMapper(dragClock), rotated(ui.createBitmap()), style(style) {
    Bitmap& overlay = style.image(OverlayNormal);
    setBounds(0, 0, overlay.getWidth(), overlay.getHeight());
    dragMapper.steps = maximum - minimum;
    refreshAngle();
    pointerFlags = 1;
}

Knob::~Knob() = default;

void Knob::valuePropertyChanged(const void* property) {
    RolloverValueControl::valuePropertyChanged(property);
    if (property == &minimum || property == &maximum || property == &value || property == &sweepAngle ||
        property == &rotationOffset || property == &showDefaultWhenDisabled || property == &enabled) {
        refreshAngle();
        dragMapper.steps = maximum - minimum;
    } else if (property == &accelerate) {
        dragMapper.acceleration = accelerate.get();
    } else if (property == &fineFactor) {
        dragMapper.fineFactor = fineFactor.get();
    }
}

double Knob::arcStart() const { return frac((2.0 - sweepAngle / 360.0) * 0.5 + rotationOffset / 360.0); }

double Knob::angleOfValue(int v) const {
    return frac(arcStart() + (sweepAngle / 360.0) * (v - minimum) / static_cast<double>(maximum - minimum));
}

int Knob::valueAtAngle(float angle) const {
    const float s = static_cast<float>(sweepAngle) / 360.0f;
    const float t = static_cast<float>(frac(angle - rotationOffset / 360.0f - 0.5f));
    const float v = (t - (1 - s) / 2) / s * static_cast<float>(maximum - minimum) + static_cast<float>(minimum) + 0.5f;
    return static_cast<int>(std::clamp(v, -2e9f, 2e9f));
}

float Knob::angleAt(Point point) const {
    const int dx = point.x - getWidth() / 2;
    const int dy = point.y - getHeight() / 2;
    if (dx == 0 && dy == 0) return 0;
    return static_cast<float>(frac(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / (2 * std::numbers::pi) + 0.25));
}

bool Knob::ringTest(Point point, float centre, float halfWidth) const {
    if (!close(angleAt(point), centre, halfWidth / 360.0f)) return false;
    const long long dx = point.x - getWidth() / 2, dy = point.y - getHeight() / 2;
    const long long d2 = dx * dx + dy * dy;
    const long long inner = style.innerRadius, outer = style.outerRadius;
    return d2 >= inner * inner && d2 <= outer * outer;
}

bool Knob::cacheStale() const {
    return hoverZone != cachedZone || (dragMode != DragMode::None) != cachedDragging ||
           !close(indicatorAngle, cachedAngle, 0.001f);
}

void Knob::refreshAngle() {
    sweepAngle = std::clamp(sweepAngle.get(), 1, 360);
    rotationOffset = std::clamp(rotationOffset.get(), -359, 359);
    const int shown = (!enabled && showDefaultWhenDisabled) ? defaultValue.get() : value.get();
    indicatorAngle = static_cast<float>(angleOfValue(shown));
    if (cacheStale()) invalidate();
}

void Knob::setHoverZone(HoverZone zone) {
    if (zone == hoverZone) return;
    hoverZone = zone;
    if (cacheStale()) invalidate();
}

void Knob::getContentRect(Rect& out) const {
    out = insetOrEmpty(getLocalRect(), style.contentInset);
}

int Knob::getAlphaAt(Point point) {
    Bitmap& back = style.image(BackNormal);
    if (hasPixels(back)) {
        if (!back.getBounds().contains(point)) return 0;
        return back.getPixel(point).a;
    }
    return ringTest(point, rotationOffset / 360.0f, sweepAngle / 2.0f + style.grabAngle) ? 255 : 0;
}

void Knob::paint(Canvas& canvas) {
    if (cacheStale() || rotated->getWidth() == 0) {
        int index = OverlayNormal;
        if (hoverZone == HoverZone::OverKnob) index = OverlayActive;
        if (hoverZone == HoverZone::OverIndicator)
            index = dragMode == DragMode::Rotary ? OverlayDown : OverlayRotate;
        Bitmap* overlay = &style.image(index);
        if (!hasPixels(*overlay)) overlay = &style.image(OverlayNormal);
        rotated->setSize(style.image(OverlayNormal).getWidth(), style.image(OverlayNormal).getHeight());
        rotated->rotate(*overlay, static_cast<float>(indicatorAngle * 2 * std::numbers::pi));
        cachedAngle = indicatorAngle;
        cachedZone = hoverZone;
        cachedDragging = dragMode != DragMode::None;
    }
    int alpha = 255;
    Rect source;
    Bitmap* back = rollover.blendImages(&style.image(BackNormal), &style.image(BackActive), alpha, source);
    if (back && hasPixels(*back)) canvas.blit(*back, Rect(0, 0, back->getWidth(), back->getHeight()), Point(), alpha);
    if (hasPixels(*rotated)) canvas.blit(*rotated, rotated->getBounds(), Point(), 255);
}

void Knob::paintHighlighted(Canvas& canvas, bool highlighted) {
    Bitmap& back = style.image(highlighted ? BackActive : BackNormal);
    if (hasPixels(back)) canvas.blit(back, back.getBounds(), Point(), 255);
    if (hasPixels(*rotated)) canvas.blit(*rotated, rotated->getBounds(), Point(), 255);
}

void Knob::onMouseDown(int button, Point point, std::uint32_t mods) {
    RolloverValueControl::onMouseDown(button, point, mods);
    if (button != LeftButton) return;
    setModifierMode(mods);
    if (lookupDragMode(mods) & DragReset) {
        jumpTo(defaultValue);
        return;
    }
    if (hoverZone == HoverZone::OverIndicator) {
        dragMode = DragMode::Rotary;
        pointerAngleAtPress = angleAt(point);
        valueAngleAtPress = indicatorAngle;
        invalidate();
    } else if (hasPixels(style.image(BackNormal))) {
        dragMode = DragMode::Linear;
        lastY = point.y;
        dragMapper.onPress(point);
    }
}

void Knob::onMouseDrag(Point point, std::uint32_t mods) {
    RolloverValueControl::onMouseDrag(point, mods);
    if (dragMode == DragMode::None) {
        const bool onIndicator = ringTest(point, indicatorAngle, style.grabAngle);
        setHoverZone(onIndicator ? HoverZone::OverIndicator : HoverZone::OverKnob);
        return;
    }
    setModifierMode(mods);
    if (dragMode == DragMode::Linear) {
        const int dy = lastY - point.y; // upward is positive
        lastY = point.y;
        if (const int steps = dragMapper.mapDragFromPoint(*this, point, dy, mods)) changeValue(EditChange, steps);
        return;
    }
    const int target = valueAtAngle(angleAt(point) + valueAngleAtPress - pointerAngleAtPress);
    const int range = maximum - minimum;
    // A move across the gap of the arc would flip the value from one end to the other.
    if (preventJumps && std::abs(static_cast<long long>(target) - value) > range * 0.5) return;
    changeValue(EditChange, target - rawValue);
}

void Knob::onMouseUp(int button, Point point, std::uint32_t mods) {
    // A click on the ring of a knob without a back image sets the clicked angle; it belongs to
    // the press's edit, before its end.
    if (button == LeftButton && dragMode == DragMode::None && editing && !hasPixels(style.image(BackNormal)) &&
        getAlphaAt(point) > 0 && !(lookupDragMode(mods) & DragReset))
        jumpTo(valueAtAngle(angleAt(point)));
    RolloverValueControl::onMouseUp(button, point, mods);
    if (button == LeftButton && dragMode != DragMode::None) {
        setModifierMode(0);
        dragMode = DragMode::None;
        invalidate();
    }
}

void Knob::onMouseEnter() {
    RolloverValueControl::onMouseEnter();
    setHoverZone(HoverZone::OverKnob);
    hovered = true;
    rollover.setHighlighted(true);
}

void Knob::onMouseExit() {
    RolloverValueControl::onMouseExit();
    setHoverZone(HoverZone::Outside);
    hovered = false;
    rollover.setHighlighted(false);
}

bool Knob::onMouseWheel(int phase, Point, std::uint32_t mods, WheelVector speed, WheelVector) {
    if (dragMode != DragMode::None) return true;
    float amount = speed.y;
    if (dragMapper.steps < 100 && rotationOffset - sweepAngle / 2 > 0) amount = -amount;
    wheelEdit(dragMapper, phase, amount, mods);
    return true;
}

} // namespace gui
