/*
 * Paints a two-letter caption as two adjoining texts so that one letter can be faded. A change of
 * shownSlot only asks for a repaint; paintCaption then sets both parts afresh from the base
 * caption, so they follow its text and colour. A disabled button is painted by the base class
 * instead.
 */
#include "window/ABButton.h"

#include <algorithm>
#include <string>

#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

namespace window {

namespace {

// alpha * f / 255, rounded.
uint8_t scaleAlpha(int alpha, int f)
{
    // Rounds in integers without a division: 200 * 90 gives x = 18128, x >> 8 = 70 and 18198 >> 8
    // = 71, where 18000 / 255 is 70.6.
    const int x = alpha * f + 128;
    return uint8_t((x + (x >> 8)) >> 8);
}

} // namespace

ABButton::ABButton(gui::UserInterface& ui, gui::Button::Style* style)
    : gui::Button(ui, style), firstPart(ui.createText()), secondPart(ui.createText())
{
    getCaption().text = std::string("A/B");
}

ABButton::~ABButton() = default;

void ABButton::propertyChanged(const void* property)
{
    if (property == &shownSlot) {
        gui::Rect r;
        getContentRect(r);
        invalidate(r);
        return;
    }
    gui::Button::propertyChanged(property);
}

void ABButton::paintCaption(gui::Canvas& canvas, gui::Point point)
{
    if (!enabled.get() || !firstPart || !secondPart) {
        gui::Button::paintCaption(canvas, point);
        return;
    }
    gui::Text& caption = getCaption();
    const std::string s = caption.text.get();
    // The slash goes with the current letter: slot 0 cuts "A/B" at 2, slot 1 at 1. The clamp keeps
    // substr within a shorter caption.
    const size_t k = size_t(std::clamp(2 - shownSlot.get(), 0, int(s.size())));
    const gui::Color colour = caption.colour.get();
    const bool firstIsCurrent = shownSlot.get() == 0;
    gui::Text* parts[2] = {firstPart.get(), secondPart.get()};
    const std::string texts[2] = {s.substr(0, k), s.substr(k)};
    for (int i = 0; i < 2; ++i) {
        gui::Text& part = *parts[i];
        gui::Color c = colour;
        c.a = scaleAlpha(colour.a, (i == 0) == firstIsCurrent ? 255 : kOtherSlotAlpha);
        part.assign(caption);
        part.text = texts[i];
        part.colour = c;
    }
    canvas.drawText(*firstPart, point, 255);
    canvas.drawText(*secondPart, gui::Point(point.x + firstPart->getWidth(), point.y), 255);
}

} // namespace window
