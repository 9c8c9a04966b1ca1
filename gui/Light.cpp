/*
 * Paints one of two bitmaps from a style according to the on property, and repaints when that
 * property changes. A flash sets the property and starts a timer whose first tick clears it.
 */
#include "gui/Light.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

namespace gui {

Light::Style::Style(UserInterface& ui) : Component(ui), offImage(ui.createBitmap()), onImage(ui.createBitmap()) {}

Light::Style::~Style() = default;

Light::Light(UserInterface& ui, Style& style) : Control(ui), style(style), timer(ui.createTimer()) {
    // Taken once, from the off image as it is now; loading a style image later does not resize the
    // lamp.
    setSize(style.getOffImage().getWidth(), style.getOffImage().getHeight());
    timer->tick.addListener(this, &Light::onTick);
}

Light::~Light() { timer->tick.removeListener(this, &Light::onTick); }

void Light::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    if (property == &on) invalidate();
}

void Light::paint(Canvas& canvas) {
    Bitmap& image = on ? style.getOnImage() : style.getOffImage();
    if (image.getWidth() > 0 && image.getHeight() > 0) canvas.blit(image, image.getBounds(), Point(), 255);
}

void Light::flash() {
    // Stopped before it is started, so that a flash already under way begins a whole new period.
    timer->running = false;
    timer->interval = 250;
    timer->running = true;
    on = true;
}

void Light::onTick(NotifyEvent::Argument) {
    timer->running = false;
    on = false;
}

} // namespace gui
