/*
 * Draws the knob and passes its input to a KnobInteraction, which changes the value and calls back
 * through knobSetup() and knobStateChanged(). A changed value, range or arc goes through
 * refreshAngle() to the interaction, which works out the indicator angle and notifies the knob.
 * paint() keeps the turned overlay in rotated and rebuilds it only when the angle, hover zone or
 * dragging state differs from the cached ones. Mouse handlers wrap the base class calls in a fixed
 * order, because the interaction edits inside the edit that the base class begins and ends.
 */
#include "gui/Knob.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Inset.h"
#include "gui/ImageSource.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <numbers>

namespace gui {

namespace {

bool hasPixels(const Bitmap& b) { return b.getWidth() > 0 && b.getHeight() > 0; }

} // namespace

Knob::Style::Style(UserInterface& ui) : Component(ui) {
    // All six exist from the start, so image() can return a reference even for one that was not
    // loaded.
    for (auto& image : images) image.reset(ui.createBitmap());
}

// Defined here because destroying the unique_ptrs needs the complete Bitmap type, which the header
// only declares.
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
    // Only a radius still at 0 is derived: a back image 64 wide gives 30. A radius set beforehand,
    // or by an earlier load, stays.
    if (outerRadius == 0) outerRadius = images[BackNormal]->getWidth() / 2 - 2;
}

// The interaction only stores its references while it is constructed, which matters because style
// is initialised after it and knobSetup() reads style. The size comes from OverlayNormal, so the
// style's images should be loaded first. The style is held by reference and must outlive the knob.
Knob::Knob(UserInterface& ui, Style& style, IntervalTimer* dragClock)
    : RolloverValueControl(ui), interaction(*this, *this, dragClock), rotated(ui.createBitmap()), style(style) {
    Bitmap& overlay = style.image(OverlayNormal);
    setBounds(0, 0, overlay.getWidth(), overlay.getHeight());
    refreshAngle();
    pointerFlags = 1;
}

Knob::~Knob() = default;

void Knob::valuePropertyChanged(const void* property) {
    RolloverValueControl::valuePropertyChanged(property);
    if (property == &minimum || property == &maximum || property == &value || property == &sweepAngle ||
        property == &rotationOffset || property == &showDefaultWhenDisabled || property == &enabled) {
        refreshAngle();
    } else if (property == &accelerate) {
        getDragMapper().acceleration = accelerate.get();
    } else if (property == &fineFactor) {
        getDragMapper().fineFactor = fineFactor.get();
    }
}

// Built anew for each call, so the interaction works with the current properties and style without
// being told of changes.
KnobInteraction::Setup Knob::knobSetup() const {
    KnobInteraction::Setup setup;
    setup.sweepAngle = sweepAngle;
    setup.rotationOffset = rotationOffset;
    setup.innerRadius = style.innerRadius;
    setup.outerRadius = style.outerRadius;
    setup.grabAngle = style.grabAngle;
    setup.hasBack = hasPixels(style.image(BackNormal));
    setup.preventJumps = preventJumps;
    return setup;
}

void Knob::knobStateChanged(bool always) {
    if (always || cacheStale()) invalidate();
}

bool Knob::cacheStale() const {
    // The tolerance of 0.001 turn is 0.36 degrees; smaller movements keep the old picture. The
    // initial cachedAngle of -10 is close to no real angle, so a new knob counts as stale.
    return getHoverZone() != cachedZone || (getDragMode() != DragMode::None) != cachedDragging ||
           !KnobInteraction::anglesClose(getIndicatorAngle(), cachedAngle, 0.001f);
}

void Knob::refreshAngle() {
    // The clamped values are written back to the properties. At least 1 degree is needed because
    // valueAtAngle() divides by the sweep.
    sweepAngle = std::clamp(sweepAngle.get(), 1, 360);
    rotationOffset = std::clamp(rotationOffset.get(), -359, 359);
    const int shown = (!enabled && showDefaultWhenDisabled) ? defaultValue.get() : value.get();
    interaction.refresh(shown);
}

void Knob::getContentRect(Rect& out) const {
    out = insetOrEmpty(getLocalRect(), style.contentInset);
}

int Knob::getAlphaAt(Point point) {
    Bitmap& back = style.image(BackNormal);
    if (hasPixels(back)) {
        // The knob takes its size from the overlay, so a point inside it can still lie outside a
        // smaller back image.
        if (!back.getBounds().contains(point)) return 0;
        return back.getPixel(point).a;
    }
    return interaction.onArc(point) ? 255 : 0;
}

void Knob::paint(Canvas& canvas) {
    if (cacheStale() || rotated->getWidth() == 0) {
        const HoverZone hoverZone = getHoverZone();
        int index = OverlayNormal;
        if (hoverZone == HoverZone::OverKnob) index = OverlayActive;
        if (hoverZone == HoverZone::OverIndicator)
            index = getDragMode() == DragMode::Rotary ? OverlayDown : OverlayRotate;
        Bitmap* overlay = &style.image(index);
        // A state without its own artwork falls back to the normal overlay.
        if (!hasPixels(*overlay)) overlay = &style.image(OverlayNormal);
        rotated->setSize(style.image(OverlayNormal).getWidth(), style.image(OverlayNormal).getHeight());
        // Turns become radians: an angle of 0.25 is a quarter turn, about 1.571.
        rotated->rotate(*overlay, static_cast<float>(getIndicatorAngle() * 2 * std::numbers::pi));
        // Together these three record what rotated now shows; one left out would keep cacheStale()
        // true and rebuild the overlay on every paint.
        cachedAngle = getIndicatorAngle();
        cachedZone = hoverZone;
        cachedDragging = getDragMode() != DragMode::None;
    }
    int alpha = 255;
    Rect source;
    Bitmap* back = rollover.blendImages(&style.image(BackNormal), &style.image(BackActive), alpha, source);
    if (back && hasPixels(*back)) canvas.blit(*back, Rect(0, 0, back->getWidth(), back->getHeight()), Point(), alpha);
    if (hasPixels(*rotated)) canvas.blit(*rotated, rotated->getBounds(), Point(), 255);
}

// Uses rotated as the last paint() left it, without bringing it up to date, and draws the chosen
// back image at full strength instead of blending.
void Knob::paintHighlighted(Canvas& canvas, bool highlighted) {
    Bitmap& back = style.image(highlighted ? BackActive : BackNormal);
    if (hasPixels(back)) canvas.blit(back, back.getBounds(), Point(), 255);
    if (hasPixels(*rotated)) canvas.blit(*rotated, rotated->getBounds(), Point(), 255);
}

void Knob::onMouseDown(int button, Point point, std::uint32_t mods) {
    // The base class goes first, since press() expects the edit to have begun.
    RolloverValueControl::onMouseDown(button, point, mods);
    interaction.press(button, point, mods);
}

void Knob::onMouseDrag(Point point, std::uint32_t mods) {
    RolloverValueControl::onMouseDrag(point, mods);
    interaction.move(point, mods);
}

void Knob::onMouseUp(int button, Point point, std::uint32_t mods) {
    // A click on the ring must change the value before the base class ends the edit; release()
    // then clears the drag mode.
    interaction.releaseInEdit(button, point, mods);
    RolloverValueControl::onMouseUp(button, point, mods);
    interaction.release(button);
}

void Knob::onMouseEnter() {
    RolloverValueControl::onMouseEnter();
    interaction.enter();
    hovered = true;
    rollover.setHighlighted(true);
}

void Knob::onMouseExit() {
    RolloverValueControl::onMouseExit();
    interaction.exit();
    hovered = false;
    rollover.setHighlighted(false);
}

bool Knob::onMouseWheel(int phase, Point, std::uint32_t mods, WheelVector speed, WheelVector) {
    // Steps follow the wheel's speed, not its distance. The event counts as handled even when a
    // drag makes the interaction ignore it.
    interaction.wheel(phase, speed.y, mods);
    return true;
}

} // namespace gui
