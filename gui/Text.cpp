/*
 * Turns property changes into update requests, and passes each finished update on to the listeners
 * of changed.
 */
#include "gui/Text.h"

namespace gui {

void Text::propertyChanged(const void*) { requestUpdate(); }

void Text::update() {
    UpdatedObject::update();
    changed.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void Text::assign(const Text& other) {
    // Held until the function returns, so the updates requested by these assignments are batched.
    const auto lock = createLock();
    bold = other.bold.get();
    colour = other.colour.get();
    fontName = other.fontName.get();
    italic = other.italic.get();
    layoutMode = other.layoutMode.get();
    maxWidth = other.maxWidth.get();
    size = other.size.get();
    text = other.text.get();
    underline = other.underline.get();
}

} // namespace gui
