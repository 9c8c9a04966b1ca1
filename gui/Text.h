// A piece of text with its font and colour, as an observable object. The platform measures it and
// renders it into a bitmap whose colour is the text colour and whose alpha is the glyph coverage.
// [ui], or the render thread under the GUI lock.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/UpdatedObject.h"
#include "gui/Color.h"

#include <string>

namespace gui {

class Bitmap;

class Text : public UpdatedObject, public PropertyOwner {
public:
    Text() = default;
    ~Text() override = default;

    // The rendered text, rendered again first when a property changed since.
    virtual Bitmap* getBitmap() = 0;
    // The measured size in pixels; the width never exceeds a non-zero maxWidth.
    virtual int getHeight() = 0;
    // Added to the y at which the canvas draws the bitmap.
    virtual int getDrawOffset() { return 0; }
    virtual int getWidth() = 0;

    // Copies the nine properties under one batch lock: listeners get at most one notice.
    void assign(const Text& other);

    Property<bool> bold{this, false};
    Property<Color> colour{this, Color(0, 0, 0, 255)};
    // Empty: the platform's default face.
    Property<std::string> fontName{this, std::string()};
    Property<bool> italic{this, false};
    // With a maxWidth: 0 one line cut at the width, 1 one line ending in an ellipsis, 2 word wrap.
    Property<int> layoutMode{this, 0};
    // Pixels; 0 = unlimited.
    Property<int> maxWidth{this, 0};
    // Points.
    Property<int> size{this, 8};
    // UTF-8.
    Property<std::string> text{this, std::string()};
    Property<bool> underline{this, false};
    // Fired by update() with the text as argument.
    NotifyEvent changed;

    // Every property change leads to one update (batched while a lock is held).
    void propertyChanged(const void* property) override;

protected:
    // Flushes the connections, then fires changed.
    void update() override;
};

} // namespace gui
