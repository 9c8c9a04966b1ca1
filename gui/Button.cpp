/*
 * Draws a push button in three layers and turns mouse events into its looks and its on value. The
 * mouse handlers pass through setVisualState, which records the look and steers the rollover; the
 * paint methods later read both, so input and drawing meet only in that shared state. A Style
 * supplies the images at each paint, but its settings are copied once in the constructor. A press
 * runs from onMouseDown through any drags to onMouseUp, with pressed holding the look against
 * enter and exit events in between.
 */
#include "gui/Button.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Inset.h"
#include "gui/ImageSource.h"
#include "gui/Menu.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

namespace {

// c + (255 - c) x h / 255 in single precision, truncated.
int fadeIn(int c, int h) { return static_cast<int>(static_cast<float>(c) + static_cast<float>(255 - c) * h / 255.0f); }

bool hasPixels(const Bitmap& b) { return b.getWidth() > 0 && b.getHeight() > 0; }

} // namespace

// All five bitmaps exist from the start, so image() can return a reference before anything is
// loaded.
Button::Style::Style(UserInterface& ui) : Component(ui) {
    for (auto& image : images) image.reset(ui.createBitmap());
}

Button::Style::~Style() = default;

void Button::Style::loadImages(std::string_view normal, std::string_view active, std::string_view down,
                               std::string_view off, std::string_view on) {
    const std::string_view names[5] = {normal, active, down, off, on};
    for (int i = 0; i < 5; ++i) loadImage(*images[i], names[i]);
    // This size reaches buttons constructed afterwards; those already made keep the bounds they
    // copied.
    Bitmap& sizing = hasPixels(*images[Normal]) ? *images[Normal] : *images[Active];
    width = sizing.getWidth();
    height = sizing.getHeight();
}

// Takes ownership of pressClock when one is given. givenStyle stays the caller's and must outlive
// the button, which keeps drawing from it.
Button::Button(UserInterface& ui, Style* givenStyle, IntervalTimer* pressClock)
    : RolloverValueControl(ui), style(givenStyle), caption(ui.createText()),
      pressTimer(pressClock ? pressClock : IntervalTimer::create()) {
    caption->layoutMode = 1;
    caption->changed.addListener(this, &Button::onCaptionChanged);
    doubleClickEnabled = false; // a double click is an ordinary press
    pointerFlags = 1;
    // The early return leaves the bounds and settings at their defaults, as there is no given
    // style to copy from.
    if (!style) {
        ownStyle = std::make_unique<Style>(ui);
        style = ownStyle.get();
        return;
    }
    setBounds(0, 0, style->width, style->height);
    imageCentred = style->imageCentred.get();
    restingAlpha = style->restingAlpha.get();
    stateImageAlignment = style->stateImageAlignment.get();
    stateImageMargin = style->stateImageMargin.get();
    stateImageAlpha = style->stateImageAlpha.get();
    stateImageFills = style->stateImageFills.get();
    captionAlignment = style->captionAlignment.get();
    caption->colour = style->captionColour.get();
    captionAlpha = style->captionAlpha.get();
    captionOffsetX = style->captionOffsetX.get();
    captionOffsetY = style->captionOffsetY.get();
    contentInset = style->contentInset.get();
}

Button::~Button() { caption->changed.removeListener(this, &Button::onCaptionChanged); }

void Button::onCaptionChanged(NotifyEvent::Argument) { invalidate(); }

void Button::propertyChanged(const void* property) {
    RolloverValueControl::propertyChanged(property);
    // stateIndex mirrors on as 0 or 1 and selects the state image when painting, so it must follow
    // every change of on.
    if (property == &on) {
        const int index = on ? 1 : 0;
        if (index != stateIndex) {
            stateIndex = index;
            invalidate();
        }
    } else if (property == &imageCentred || property == &stateImageAlignment || property == &stateImageMargin ||
               property == &stateImageFills || property == &captionMargin || property == &captionOffsetX) {
        invalidate();
    }
}

// Command 2 runs Control's click handler directly, past any override in a derived class; other
// codes do nothing.
void Button::performCommand(int code) {
    if (code == 2) Control::onClick();
}

void Button::getContentRect(Rect& out) const {
    out = insetOrEmpty(getLocalRect(), contentInset);
}

// Transparent parts of the images count as opaque too, over the whole button.
int Button::getAlphaAt(Point) { return 255; }

void Button::setIcon(std::string_view name) {
    if (name.empty()) {
        icon.reset();
    } else {
        // An existing bitmap is reloaded in place, so a pointer from getIcon() survives a new name
        // but not the removal.
        if (!icon) icon.reset(ui->createBitmap());
        loadImage(*icon, name);
    }
    invalidate();
}

void Button::setStateImage(int state, std::string_view name) {
    if (state < 0 || state > 1) return;
    if (name.empty()) {
        stateImages[state].reset();
    } else {
        if (!stateImages[state]) stateImages[state].reset(ui->createBitmap());
        loadImage(*stateImages[state], name);
    }
    invalidate();
}

// Keeps the button's position and takes only the size from rect. For (40, 0, 60, 20) the button
// becomes 20 by 20 and shows the strip from x = 40.
void Button::setImageRect(const Rect& rect) {
    const Rect& at = getPosition();
    setBounds(at.left, at.top, rect.width(), rect.height());
    imageOffset = rect.topLeft();
    imageRectMode = true;
    invalidate();
}

void Button::paint(Canvas& canvas) { paintMode(canvas, 0); }

// Paints back to front. The mode fixes only the background; the state image and contents still
// follow the live highlight.
void Button::paintMode(Canvas& canvas, int mode) {
    paintBackground(canvas, mode);
    paintStateImage(canvas);
    paintContents(canvas);
}

void Button::drawFilling(Canvas& canvas, Bitmap& image, int alpha, bool blended) {
    if (!hasPixels(image)) return;
    const Rect local = getLocalRect();
    if (imageRectMode) {
        // A blended image was already cut to the button's section, so it is read from its own
        // origin; adding imageOffset again would miss it.
        canvas.blit(image, local, blended ? Point() : imageOffset, alpha);
    } else if (imageCentred) {
        const int x = getWidth() / 2 - image.getWidth() / 2;
        const int y = getHeight() / 2 - image.getHeight() / 2;
        canvas.blit(image, Rect(x, y, x + image.getWidth(), y + image.getHeight()), Point(), alpha);
    } else {
        canvas.blitNineSlice(image, image.getBounds(), local, alpha, 0);
    }
}

void Button::paintBackground(Canvas& canvas, int mode) {
    // Fixed modes come first, so even a pressed button gets the plain normal or active background
    // here.
    if (mode == 1 || mode == 2) {
        drawFilling(canvas, style->image(mode == 1 ? Normal : Active), mode == 1 ? restingAlpha.get() : 255, false);
        return;
    }
    if (visualState == StateDown) {
        drawFilling(canvas, style->image(Down), 255, false);
        return;
    }
    int alpha = 255;
    Rect source;
    Bitmap& normal = style->image(Normal);
    Bitmap& active = style->image(Active);
    // The part of the strip under this button, in image coordinates, so that only this part is
    // blended.
    const Rect section = getLocalRect().offset(imageOffset);
    Bitmap* image = rollover.blendImages(&normal, &active, alpha, source, imageRectMode ? &section : nullptr);
    if (image) drawFilling(canvas, *image, alpha, image != &normal && image != &active);
}

void Button::paintStateImage(Canvas& canvas) {
    Bitmap* image = stateImages[stateIndex] ? stateImages[stateIndex].get() : &style->image(Off + stateIndex);
    if (!hasPixels(*image)) return;
    const int h = rollover.getHighlightAlpha();
    const int s = stateImageAlpha;
    // A set stateImageAlphaOn ignores the highlight. Otherwise the image brightens with it:
    // stateImageAlpha 155 and highlight 102 give 155 + 100 * 102 / 255 = 195.
    const int alpha = (on && stateImageAlphaOn != -1) ? stateImageAlphaOn.get() : fadeIn(s, h);
    if (stateImageFills) {
        drawFilling(canvas, *image, alpha, false);
        return;
    }
    const int shift = (visualState == StateDown && !stayDown) ? 1 : 0;
    if (imageRectMode) {
        // The destination stays put, so the source point moves back to push the picture down and
        // right: offset (40, 0) becomes (39, -1), and pixel (40, 0) lands at (1, 1).
        canvas.blit(*image, getLocalRect(), imageOffset - Point(shift, shift), alpha);
        return;
    }
    const int iw = image->getWidth(), ih = image->getHeight();
    int x;
    // In a button 80 wide with margin 6, a 16 wide image starts at 6 on the left, 58 on the right
    // and 32 centred.
    if (stateImageAlignment == 0)
        x = stateImageMargin;
    else if (stateImageAlignment == 2)
        x = getWidth() - stateImageMargin - iw;
    else
        x = getWidth() / 2 - iw / 2;
    const int y = getHeight() / 2 - ih / 2 + shift;
    x += shift;
    canvas.blit(*image, Rect(x, y, x + iw, y + ih), Point(), alpha);
}

// An icon takes the place of the caption and has no margin. Without an icon an empty text ends
// here, so paintCaption is not called even when a subclass overrides it.
void Button::paintContents(Canvas& canvas) {
    int cw, ch, margin;
    if (icon) {
        cw = icon->getWidth();
        ch = icon->getHeight();
        margin = 0;
    } else {
        if (caption->text.get().empty()) return;
        // Set before the size is read, so that width and height belong to the text as laid out for
        // the current button width.
        caption->maxWidth = std::max(0, getWidth() - 2 * captionMargin);
        cw = caption->getWidth();
        ch = caption->getHeight();
        margin = captionMargin;
    }
    const int w = getWidth();
    int y = getHeight() / 2 + captionOffsetY - ch / 2;
    int x;
    // Content too wide for the button keeps its left margin and runs over on the right: centring
    // 80 in 60 gives 30 - 40 = -10, raised to a margin of 6. The vertical position has no such
    // limit.
    switch (captionAlignment.get()) {
    case 0: x = std::max(margin, margin + captionOffsetX); break;
    case 1: x = std::max(margin, w / 2 + captionOffsetX - cw / 2); break;
    case 2: x = std::max(margin, w + captionOffsetX - margin - cw); break;
    default: x = w / 2; break;
    }
    if (visualState == StateDown && !stayDown) {
        ++x;
        ++y;
    }
    if (icon)
        canvas.blit(*icon, Rect(x, y, x + cw, y + ch), Point(), fadeIn(captionAlpha, rollover.getHighlightAlpha()));
    else
        paintCaption(canvas, Point(x, y));
}

void Button::paintCaption(Canvas& canvas, Point point) {
    canvas.drawText(*caption, point, fadeIn(captionAlpha, rollover.getHighlightAlpha()));
}

void Button::setVisualState(int state, bool highlight) {
    // Tested before visualState changes, so both entering and leaving the down look repaint. A
    // change between normal and hover is left to the rollover.
    if (visualState == StateDown || state == StateDown) invalidate();
    visualState = state;
    rollover.setHighlighted(highlight);
}

void Button::onMouseEnter() {
    RolloverValueControl::onMouseEnter();
    // During a press the look belongs to onMouseDrag, and onMouseUp settles the hover state.
    if (pressed || visualState == StateHover) return;
    hovered = true;
    setVisualState(StateHover, true);
}

void Button::onMouseExit() {
    RolloverValueControl::onMouseExit();
    if (pressed || visualState == StateNormal) return;
    hovered = false;
    setVisualState(StateNormal, false);
}

void Button::onMouseDown(int button, Point point, std::uint32_t mods) {
    if (button == LeftButton) {
        pressed = true;
        if (visualState != StateDown) {
            // Ends a running fade first; the highlight target is then passed on unchanged, as
            // being down is a separate look.
            rollover.finish();
            setVisualState(StateDown, rollover.isHighlighted());
        }
        // Only a press that finds the button off can be momentary. It switches on at once, while a
        // press on a lit button toggles at release as usual.
        momentaryPress = toggles && momentaryOnHold && !on;
        if (momentaryPress) {
            on = true;
            pressTimer->restart();
        }
    }
    RolloverValueControl::onMouseDown(button, point, mods);
    if (button == LeftButton && !momentaryPress && popupMenu.get()) {
        // The menu tracks the mouse itself; its choice lands inside this press's edit.
        releaseCapture();
        popupMenu.get()->show(getRootContentRect());
        onMouseUp(LeftButton, point, mods);
        RootControl* root = getRoot();
        // onMouseUp judged the hover by the press point, but the pointer may be elsewhere after
        // the menu. With no hovered child in the root, the hover look is taken back.
        if (!root || !root->getHoverChild()) {
            hovered = false;
            setVisualState(StateNormal, false);
        }
    }
}

void Button::onMouseDrag(Point point, std::uint32_t mods) {
    if (pressed) {
        // Leaving the button only changes the look; pressed stays set, so coming back shows it
        // down again.
        if (!hitTest(point) && !stayDown) {
            if (visualState != StateNormal) setVisualState(StateNormal, false);
        } else if (visualState != StateDown) {
            setVisualState(StateDown, rollover.isHighlighted());
        }
    }
    RolloverValueControl::onMouseDrag(point, mods);
}

void Button::onMouseUp(int button, Point point, std::uint32_t mods) {
    if (button == LeftButton && pressed) {
        pressed = false;
        const bool momentary = momentaryPress;
        momentaryPress = false;
        // A hold of 500 ms or less leaves the button on, a longer one switches it off, wherever
        // the pointer is released. momentary also blocks the toggle below, which would undo that
        // result.
        if (momentary && pressTimer->getElapsedMs() > 500) on = false;
        if (hitTest(point)) {
            if (toggles && !momentary) on = !on;
            hovered = true;
            setVisualState(StateHover, true);
        } else {
            hovered = false;
            setVisualState(StateNormal, false);
        }
    }
    RolloverValueControl::onMouseUp(button, point, mods);
}

} // namespace gui
