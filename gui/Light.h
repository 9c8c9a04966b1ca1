// An on/off lamp that can flash for 250 ms.
#pragma once
#include "gui/Control.h"

#include <memory>

namespace gui {

class Bitmap;
class Timer;

class Light : public Control {
public:
    class Style : public Component {
    public:
        explicit Style(UserInterface& ui);
        ~Style() override;
        Bitmap& getOffImage() { return *offImage; }
        Bitmap& getOnImage() { return *onImage; }

    private:
        std::unique_ptr<Bitmap> offImage, onImage;
    };

    Light(UserInterface& ui, Style& style);
    ~Light() override;

    Property<bool> on{this, false};

    void propertyChanged(const void* property) override;
    void paint(Canvas& canvas) override;
    // On for 250 ms; a new flash restarts the period.
    void flash();

private:
    void onTick(NotifyEvent::Argument);
    Style& style;
    std::unique_ptr<Timer> timer;
};

} // namespace gui
