// A bitmap with one text on it; with autoSize the label grows to hold the wrapped text.
#pragma once
#include "gui/Control.h"

#include <memory>

namespace gui {

class Bitmap;
class Text;

class ImageLabel : public Control {
public:
    explicit ImageLabel(UserInterface& ui);
    ~ImageLabel() override;

    // 0 left, 1 centre, 2 right (for texts that are not word-wrapped).
    Property<int> textAlignment{this, 0};
    Property<bool> autoSize{this, true};
    // Left, top, right and bottom margins around the text.
    Property<Rect> margins{this, Rect(5, 5, 5, 5)};
    // Nine-slice border of the bitmap.
    Property<int> edgeSize{this, 0};

    void propertyChanged(const void* property) override;
    void paint(Canvas& canvas) override;
    // Width from the bitmap, height from the bitmap or (with autoSize) the text and margins.
    void fitToContent();

    Text& getText() { return *text; }
    Bitmap& getBitmap() { return *bitmap; }

private:
    void onTextChanged(NotifyEvent::Argument);
    void onBitmapChanged(NotifyEvent::Argument);

    std::unique_ptr<Text> text;
    std::unique_ptr<Bitmap> bitmap;
};

} // namespace gui
