// A bitmap drawn plain (mode 0), stretched by nine-slice (1), or centred with stretched side
// caps (2).
#pragma once
#include "gui/Control.h"

#include <memory>

namespace gui {

class Bitmap;

class Image : public Control {
public:
    // With a bitmap the image shares it and takes its size; without, it owns a new one.
    Image(UserInterface& ui, Bitmap* bitmap = nullptr);
    ~Image() override;

    // Mode 2: the least left and top position of the image.
    Property<Point> minimumOffset{this, Point()};
    // Mode 1 nine-slice border; mode 2 cap width (0 means 32).
    Property<int> edgeSize{this, 0};
    Property<int> scalingMode{this, 0};

    void propertyChanged(const void* property) override;
    int getAlphaAt(Point point) override;
    void paint(Canvas& canvas) override;
    void onResized() override;

    Bitmap& getBitmap() { return *bitmap; }
    // Mode 0: the bitmap point drawn at the control's top-left.
    Point sourceOffset;

private:
    void bitmapChanged(NotifyEvent::Argument);
    void layout();
    // Mode 2: where the image itself is drawn.
    Point centredPosition() const;

    Bitmap* bitmap;
    std::unique_ptr<Bitmap> ownBitmap;
};

} // namespace gui
