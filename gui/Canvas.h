// The drawing surface every control paints into: a clip rectangle, an opacity and an origin in
// front of a back end (a software bitmap or the OpenGL renderer).
#pragma once
#include "foundation/Property.h"
#include "gui/Color.h"
#include "gui/Geometry.h"

namespace gui {

class Bitmap;
class Curve;
class GraphStyle;
class Text;

class Canvas {
public:
    // A drawing back end. Every rectangle and point is in back-end coordinates and already
    // clipped by the canvas where noted.
    class Owner {
    public:
        virtual ~Owner() = default;
        // dest is clipped; srcPoint is the bitmap pixel drawn at dest's top-left; alpha 0..255.
        virtual void drawBitmap(Bitmap& bitmap, const Rect& dest, Point srcPoint, int alpha) = 0;
        virtual void drawBitmapMasked(Bitmap& bitmap, const Rect& dest, Point srcPoint, Bitmap& mask, Point maskPoint,
                                      int alpha) = 0;
        virtual void drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) = 0;
        // dest is unclipped; clip limits the drawing.
        virtual void drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point srcPoint,
                               bool transposed, int opacity) = 0;
        virtual void fillRect(const Rect& rect, Color color) = 0;
        virtual Color getPixel(Point p) = 0;
        virtual void setPixel(Point p, Color color) = 0;
    };

    // A saved clip, opacity and origin of one canvas; restore() puts them back.
    class State {
    public:
        explicit State(Canvas& canvas);
        void restore() const;

    private:
        Canvas* canvas;
        Rect clip;
        int opacity;
        Point origin;
    };

    explicit Canvas(Owner* owner) : owner(owner) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Drawing is limited to clip (canvas coordinates).
    Property<Rect> clip{nullptr, Rect()};
    // 0..255, multiplies the alpha of everything drawn (only the low byte is used).
    Property<int> opacity{nullptr, 255};
    // Added to canvas coordinates to get back-end coordinates.
    Property<Point> origin{nullptr, Point()};

    Owner* getOwner() const { return owner; }

    // Draws bitmap into dest, src being the bitmap pixel at dest's top-left; alpha 0..255.
    void blit(Bitmap& bitmap, const Rect& dest, Point src, int alpha = 255);
    // As blit, each pixel further weighted by the alpha of mask at the matching point.
    void blitMasked(Bitmap& bitmap, const Rect& dest, Point src, Bitmap& mask, Point maskPoint);
    // The rendered text's bitmap at at, moved down by the text's draw offset.
    void drawText(Text& text, Point at, int alpha = 255);
    // Draws srcRect of bitmap into dest of another size, keeping both ends and repeating the middle.
    void blitNineSlice(Bitmap& bitmap, const Rect& srcRect, const Rect& dest, int alpha, int border);
    void fillRect(const Rect& rect, Color color);
    // The one-pixel column at x from min(y1, y2) to max(y1, y2), both included.
    void drawVerticalLine(int x, int y1, int y2, Color color);
    // A frame of the given thickness around rect, outside it.
    void drawRect(const Rect& rect, Color color, int thickness);
    // A straight antialiased line.
    void drawLine(PointF from, PointF to, Color color, float width);
    // src names the curve coordinates that land on dest's top-left.
    void drawGraph(const GraphStyle& style, const Rect& dest, Point src);
    void drawGraphColored(const Curve& curve, const Rect& dest, Point src, Color lineColor, Color aboveColor,
                          Color belowColor, float width);

private:
    Owner* owner;
};

// Rounded division by 255, exact for 0 <= x <= 65025.
constexpr int div255(int x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

} // namespace gui
