/*
 * Runs a two-state switch, a multi-position switch or a slider from one value range. The value and
 * travel give the handle position, and mouse input turns pixel positions or distances back into
 * value changes, which return through valuePropertyChanged to move the handle. Size and
 * orientation come first: onResized sets vertical, travel and the drag range that the other
 * geometry code relies on. Stepped vertical switches put larger values lower, while unstepped
 * vertical ones put them higher, so the sign is adjusted wherever coordinates meet values.
 */
#include "gui/Switch.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/ImageSource.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

namespace {

bool hasPixels(const Bitmap& b) { return b.getWidth() > 0 && b.getHeight() > 0; }

} // namespace

Switch::Style::Style(UserInterface& ui)
    : Component(ui), handleActive(ui.createBitmap()), trackNormal(ui.createBitmap()), handleNormal(ui.createBitmap()) {}

Switch::Style::~Style() = default;

Bitmap& Switch::Style::makeTrackActive() {
    if (!trackActive) trackActive.reset(ui->createBitmap());
    return *trackActive;
}

void Switch::Style::loadImages(std::string_view trackNormalName, std::string_view trackActiveName,
                               std::string_view handleNormalName, std::string_view handleActiveName) {
    loadImage(*trackNormal, trackNormalName);
    if (trackActiveName.empty())
        trackActive.reset();
    else
        loadImage(makeTrackActive(), trackActiveName);
    loadImage(*handleNormal, handleNormalName);
    loadImage(*handleActive, handleActiveName);
}

Switch::Switch(UserInterface& ui, Style& style, IntervalTimer* dragClock)
    : RolloverValueControl(ui), trackHighlight(*this), dragMapper(dragClock), style(style) {
    maximum = 1;
    dragMapper.acceleration = false;
    dragMapper.steps = maximum - minimum;
    Bitmap* track = &style.getTrackNormal();
    // With an empty normal image the active track supplies the initial size.
    if (!hasPixels(*track) && style.getTrackActive()) track = style.getTrackActive();
    setSize(track->getWidth(), track->getHeight());
    // Needed before fitLength, which picks the axis to stretch from vertical.
    onResized();
    fitLength();
    pointerFlags = 1;
}

Switch::~Switch() = default;

bool Switch::isStepped() const { return dragMapper.steps < 100; }

int Switch::handleLength() const {
    const Bitmap& h = style.getHandleNormal();
    return vertical ? h.getHeight() : h.getWidth();
}

void Switch::valuePropertyChanged(const void* property) {
    RolloverValueControl::valuePropertyChanged(property);
    if (property == &autoSize) {
        fitLength();
    } else if (property == &minimum || property == &maximum) {
        dragMapper.steps = maximum - minimum;
        placeHandle();
        fitLength();
    } else if (property == &value) {
        placeHandle();
    }
}

void Switch::onResized() {
    RolloverValueControl::onResized();
    // A square control counts as vertical.
    vertical = getHeight() >= getWidth();
    travel = vertical ? getHeight() - style.getHandleNormal().getHeight() : getWidth() - style.getHandleNormal().getWidth();
    dragMapper.dragRange = std::max(1, travel);
    placeHandle();
}

// Maps the value onto the travel, rounding down: with range 4, offset 3 and travel 90 the handle
// goes to 67. The product is formed in 64 bits so that a wide range times a long travel does not
// overflow. Only the coordinate along the track changes, and an unchanged position causes no
// repaint.
void Switch::placeHandle() {
    const long long range = maximum - minimum;
    int pos = static_cast<int>((static_cast<long long>(value - minimum) * travel) / range);
    if (vertical && !isStepped()) pos = travel - pos; // larger values are higher
    const int x = vertical ? handleX : pos, y = vertical ? pos : handleY;
    if (x == handleX && y == handleY) return;
    handleX = x;
    handleY = y;
    invalidate();
}

// The track image is drawn for one step, and each further step adds the same distance. With a
// track of 40, a handle of 20 and three steps the length is 3 * 20 + 20 = 80, which leaves a
// travel of 60, or 20 per step.
void Switch::fitLength() {
    if (!autoSize) return;
    const Bitmap& track = style.getTrackNormal();
    const Bitmap& handle = style.getHandleNormal();
    const int trackLength = vertical ? track.getHeight() : track.getWidth();
    const int length = (maximum - minimum) * (trackLength - handleLength()) + handleLength();
    const Rect& at = getPosition();
    if (vertical)
        setBounds(at.left, at.top, at.width(), length);
    else
        setBounds(at.left, at.top, length, at.height());
    (void)handle;
}

// Picks the position nearest to c, the wanted leading edge of the handle, by adding half a step
// before dividing. With travel 60 and range 3, c = 35 gives (10 + 35) * 3 / 60 = 2, whose handle
// position is 40. Without travel there is nothing to choose, and the division would fail.
void Switch::jumpToCoordinate(int c) {
    if (travel <= 0) return;
    const long long range = maximum - minimum;
    const int index = static_cast<int>(((travel / (2 * range)) + c) * range / travel);
    jumpTo((vertical && !isStepped()) ? maximum - index : minimum + index);
}

bool Switch::hitTestHandle(Point point) const {
    const Bitmap& h = style.getHandleNormal();
    const int w = vertical ? getWidth() : h.getWidth();
    const int ht = vertical ? h.getHeight() : getHeight();
    return point.x >= handleX && point.x < handleX + w && point.y >= handleY && point.y < handleY + ht;
}

int Switch::getAlphaAt(Point point) { return !style.handleOnly || hitTestHandle(point) ? 255 : 0; }

void Switch::getContentRect(Rect& out) const {
    if (!style.handleOnly) {
        out = getLocalRect();
        return;
    }
    const Bitmap& h = style.getHandleNormal();
    out = Rect(handleX, handleY, handleX + h.getWidth(), handleY + h.getHeight());
}

void Switch::paint(Canvas& canvas) {
    int alpha = 255;
    Rect source;
    Bitmap* track = &style.getTrackNormal();
    if (style.getTrackActive()) track = trackHighlight.blendImages(track, style.getTrackActive(), alpha, source);
    if (track && hasPixels(*track)) canvas.blitNineSlice(*track, track->getBounds(), getLocalRect(), alpha, 0);
    Bitmap* handle = rollover.blendImages(&style.getHandleNormal(), &style.getHandleActive(), alpha, source);
    if (!handle || !hasPixels(*handle)) return;
    // The handle is stretched across the full width or height of the control, the same area that
    // hitTestHandle accepts.
    const Rect dest = vertical ? Rect(handleX, handleY, getWidth(), handleY + handle->getHeight())
                               : Rect(handleX, handleY, handleX + handle->getWidth(), getHeight());
    canvas.blitNineSlice(*handle, handle->getBounds(), dest, alpha, 0);
}

void Switch::onMouseDown(int button, Point point, std::uint32_t mods) {
    RolloverValueControl::onMouseDown(button, point, mods);
    if (button != LeftButton) return;
    setModifierMode(mods);
    if (!isStepped() && (lookupDragMode(mods) & DragReset)) {
        jumpTo(defaultValue);
        return;
    }
    const bool onHandle = hitTestHandle(point);
    // A stepped switch pressed beside its handle starts no drag; onMouseUp makes the jump instead.
    if (isStepped() && !onHandle) return;
    // Saved before the next line can overwrite it, and restored when the drag ends. A slider
    // pressed beside its handle drags with acceleration, so the handle does not jump to the
    // pointer.
    savedAcceleration = dragMapper.acceleration;
    if (!onHandle) dragMapper.acceleration = true;
    dragging = true;
    dragMapper.onPress(point);
    lastPoint = point;
    dragValue = value;
}

void Switch::onMouseDrag(Point point, std::uint32_t mods) {
    RolloverValueControl::onMouseDrag(point, mods);
    // Without a drag, movement only updates the handle's highlight.
    if (!dragging) {
        hovered = hitTestHandle(point);
        rollover.setHighlighted(hovered);
        return;
    }
    setModifierMode(mods);
    int d = vertical ? point.y - lastPoint.y : point.x - lastPoint.x;
    // Upward movement has a negative y distance but must raise the value of an unstepped vertical
    // slider.
    if (vertical && !isStepped()) d = -d;
    lastPoint = point;
    const int steps = dragMapper.mapDragFromPoint(*this, point, d, mods);
    if (dragMapper.acceleration) {
        if (steps) changeValue(EditChange, steps);
    } else {
        // The handle follows the pointer one to one.
        dragValue += steps;
        // dragValue sums the steps since the press, and the edit sent is its distance from
        // rawValue: 12 against 9 asks for a change of 3. The sum is not clamped here.
        changeValue(EditChange, dragValue - rawValue);
    }
}

void Switch::onMouseUp(int button, Point point, std::uint32_t mods) {
    if (button == LeftButton) {
        if (dragging) {
            setModifierMode(0);
            dragging = false;
            dragMapper.acceleration = savedAcceleration;
        } else if (editing && isStepped() && getLocalRect().contains(point)) {
            // Half the handle length is subtracted so that the handle ends up centred on the
            // click. A press on the handle started a drag, so its release does not come here.
            jumpToCoordinate((vertical ? point.y : point.x) - handleLength() / 2);
        }
    }
    RolloverValueControl::onMouseUp(button, point, mods);
}

void Switch::onMouseEnter() {
    RolloverValueControl::onMouseEnter();
    if (style.getTrackActive()) trackHighlight.setHighlighted(true);
}

void Switch::onMouseExit() {
    RolloverValueControl::onMouseExit();
    hovered = false;
    rollover.setHighlighted(false);
    trackHighlight.setHighlighted(false);
}

bool Switch::onMouseWheel(int phase, Point, std::uint32_t mods, WheelVector speed, WheelVector) {
    // The wheel is swallowed during a drag, so it cannot move the value away from dragValue.
    if (dragging) return true;
    float amount = vertical ? speed.y : speed.x;
    // Stepped vertical switches have larger values lower, so the wheel direction is reversed for
    // them.
    if (vertical && isStepped()) amount = -amount;
    wheelEdit(dragMapper, phase, amount, mods);
    return true;
}

} // namespace gui
