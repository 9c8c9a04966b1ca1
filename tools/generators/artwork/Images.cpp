// The window's look: dark graphite panels, light grey ink and one amber accent for everything
// that is on, held or selected. Images to be tinted by the window are drawn in one saturated hue.
#include "Images.h"

#include "Painter.h"

#include "gui/Gradient.h"

#include <array>
#include <cmath>

namespace artwork {

namespace {

// Palette.
const Color kInk(214, 216, 222);
// The quieter ink, for small captions and for chevrons and marks at rest.
const Color kInkDim(140, 142, 150);
// Painted first over a full button or panel shape; the face laid on top is one pixel smaller, and
// what remains visible is the rim.
const Color kEdge(12, 12, 14);
const Color kLine(74, 74, 82);
const Color kAccent(242, 166, 58);
// The hotter end of lit gradients, and the indicator colour of a knob in its Down state.
const Color kAccentHot(255, 204, 120);
// The lower end of a lit button's default gradient, and the accent for marks on light paper.
const Color kAccentDeep(150, 94, 26);
// Images the window tints with a band colour (hue replaced, saturation limited) are drawn in pure
// reds with no other channel, so every blend of them stays fully saturated.
const Color kTintMid(255, 0, 0);
// Shading lowers red alone: 255 in the middle of CurvePeak, 196 further out and 140 on its rim,
// with green and blue left at 0.
const Color kTintDeep(196, 0, 0);
const Color kTintRim(140, 0, 0);

using Bitmap = gui::MemoryBitmap;

// Collects the finished images in the order they are added; drawAll() hands the list over at the
// end.
struct Builder {
    std::vector<Image> images;

    // The returned reference stays usable while more images are added: the bitmap lives on the
    // heap, and a growing vector moves just the pointer to it. Names are not checked for repeats.
    Bitmap& add(const std::string& name, int w, int h) {
        auto b = std::make_unique<Bitmap>(w, h);
        // The drawing code paints parts of a bitmap and relies on the rest being cleared.
        b->clear();
        Bitmap& ref = *b;
        images.push_back({name, std::move(b)});
        return ref;
    }
};

// The box left after taking d off all four sides of a w x h image: 48 x 22 with d = 1 gives {1, 1,
// 47, 21}.
Box inset(float w, float h, float d) { return {d, d, w - d, h - d}; }

enum class Look { Normal, Active, Down, On, Off };

// A bevelled button body over the whole image.
void buttonBody(Bitmap& b, Look look, float radius, Color onTop = kAccent, Color onBottom = kAccentDeep) {
    const float w = static_cast<float>(b.getWidth()), h = static_cast<float>(b.getHeight());
    // The radius shrinks by the same amount as the box in each layer, for instance 4, 3 and 2.5,
    // which keeps the corners concentric.
    fill(b, roundRect(inset(w, h, 0.0f), radius), kEdge);
    const Shape face = roundRect(inset(w, h, 1.0f), radius - 1.0f);
    // Down runs from dark at the top to lighter at the bottom, the reverse of the other looks, so
    // the face seems pressed in. The onTop and onBottom colours have an effect for On alone.
    switch (look) {
    case Look::Normal: fill(b, face, vertical(Color(56, 56, 63), 1, Color(40, 40, 46), h - 1)); break;
    case Look::Active: fill(b, face, vertical(Color(68, 68, 76), 1, Color(48, 48, 55), h - 1)); break;
    case Look::Down: fill(b, face, vertical(Color(28, 28, 32), 1, Color(40, 40, 45), h - 1)); break;
    case Look::Off: fill(b, face, vertical(Color(34, 34, 38), 1, Color(30, 30, 34), h - 1)); break;
    case Look::On: fill(b, face, vertical(onTop, 1, onBottom, h - 1)); break;
    }
    // Pressed and switched-off faces get no highlight. For the others the one-pixel outline is cut
    // by a half-plane, negative above 45 % of the height: with h = 22 it ends at y = 9.9.
    if (look != Look::Down && look != Look::Off) {
        // A light top edge.
        fill(b, intersect(outline(roundRect(inset(w, h, 1.5f), radius - 1.5f), 1.0f), [h](float, float y) { return y - h * 0.45f; }),
             Color(255, 255, 255, look == Look::On ? 70 : 26));
    }
}

// A translucent glass panel with a rim, transparent outside its rounded shape.
// A panel body over the box (left, top, right, bottom); transparent around it.
void panelIn(Bitmap& b, Box box, float radius, int alpha = 245) {
    // Shrinks the given box rather than the image, so the layers stay nested wherever the panel
    // sits: {0, 10, 481, 118} with d = 1 becomes {1, 11, 480, 117}.
    auto shrink = [&](float d) { return Box{box.left + d, box.top + d, box.right - d, box.bottom - d}; };
    const float top = box.top;
    fill(b, roundRect(box, radius), withAlpha(kEdge, alpha));
    fill(b, roundRect(shrink(1.0f), radius - 1.0f),
         vertical(withAlpha(Color(44, 44, 50), alpha), top + 1, withAlpha(Color(28, 28, 32), alpha), box.bottom - 1));
    // The highlight ends a fixed 12 pixels below the top of the box, whatever its height. It is
    // measured from box.top, so a panel starting at y = 10 keeps it down to y = 22.
    fill(b, intersect(outline(roundRect(shrink(1.5f), radius - 1.5f), 1.0f), [top](float, float y) { return y - top - 12.0f; }),
         Color(255, 255, 255, 30));
}

// The usual case of panelIn(), with the box covering the whole bitmap.
void panel(Bitmap& b, float radius, int alpha = 245) {
    panelIn(b, inset(static_cast<float>(b.getWidth()), static_cast<float>(b.getHeight()), 0.0f), radius, alpha);
}

// text() takes a left edge and a top, so the centre is converted with half the measured width and
// half of cap. The width must be measured with the same cap that is drawn. With cy = 6 and cap = 7
// the top is at 2.5.
void centredText(Bitmap& b, const std::string& s, float cx, float cy, float cap, float stroke, Color c) {
    fill(b, text(s, cx - textWidth(s, cap) / 2, cy - cap / 2, cap, stroke), c);
}

// The tip lies size / 2 below cy and the arms start as far above it. Both arms are united and
// filled in one go, so their overlap at the tip is not blended twice.
void chevronDown(Bitmap& b, float cx, float cy, float size, Color c) {
    fill(b, unite(segment(cx - size, cy - size / 2, cx, cy + size / 2, 1.4f), segment(cx, cy + size / 2, cx + size, cy - size / 2, 1.4f)), c);
}

// The same stroke pair as chevronDown() with the vertical offsets swapped, which puts the tip
// above cy.
void chevronUp(Bitmap& b, float cx, float cy, float size, Color c) {
    fill(b, unite(segment(cx - size, cy + size / 2, cx, cy - size / 2, 1.4f), segment(cx, cy - size / 2, cx + size, cy + size / 2, 1.4f)), c);
}

// Callers pass corners in both winding directions (IconPreviousSmall and IconNextSmall differ), so
// the polygon shape must not depend on the winding.
void triangle(Bitmap& b, float x0, float y0, float x1, float y1, float x2, float y2, Color c) {
    fill(b, polygon({{x0, y0}, {x1, y1}, {x2, y2}}), c);
}

// ---- window image list ----

void curveImages(Builder& out) {
    {
        Bitmap& b = out.add("CurvePeak", 17, 17);
        // The glow goes down first so that the disc covers its inner part. The centre of 8.5 is
        // the middle of pixel 8 in a 17 pixel image, which keeps the handle symmetrical.
        glow(b, circle(8.5f, 8.5f, 5.0f), withAlpha(kTintMid, 70), 3.0f);
        // The gradient's centre is shifted up and to the left of the disc's, which makes it look
        // lit from there.
        fill(b, circle(8.5f, 8.5f, 5.5f), radial(7.3f, 7.0f, 6.5f, kTintMid, kTintDeep));
        fill(b, outline(circle(8.5f, 8.5f, 5.5f), 1.0f), kTintRim);
    }
    {
        Bitmap& b = out.add("CurveSelect", 21, 21);
        // The radius of 8.6 leaves room around the 5.5 radius disc of CurvePeak.
        fill(b, outline(circle(10.5f, 10.5f, 8.6f), 1.6f), kTintMid);
        glow(b, outline(circle(10.5f, 10.5f, 8.6f), 0.5f), withAlpha(kTintMid, 60), 1.8f);
    }
    // Channel tabs: the outer end carries the letter; the handle covers the inner end.
    const struct {
        const char* name;
        const char* letter;
        bool leftSide;
    } labels[] = {{"CurvePeakLabelL", "L", true}, {"CurvePeakLabelR", "R", false}, {"CurvePeakLabelM", "M", true}, {"CurvePeakLabelS", "S", false}};
    for (const auto& l : labels) {
        Bitmap& b = out.add(l.name, 18, 11);
        fill(b, roundRect({0.5f, 0.5f, 17.5f, 10.5f}, 4.5f), Color(18, 18, 21, 210));
        fill(b, outline(roundRect({0.5f, 0.5f, 17.5f, 10.5f}, 4.5f), 0.8f), Color(255, 255, 255, 40));
        // The letter's centre is 6 pixels from the outer end on either side: x = 6 for left tabs,
        // and 12 of 18 for right tabs.
        centredText(b, l.letter, l.leftSide ? 6.0f : 12.0f, 5.5f, 6.0f, 1.15f, kInk);
    }
    {
        // An elliptical glow, brightest in the middle.
        Bitmap& b = out.add("ControlsGlow", 300, 130);
        for (int y = 0; y < 130; ++y) {
            for (int x = 0; x < 300; ++x) {
                // Adding 0.5 samples pixel centres, so the glow is symmetrical. Dividing by the
                // half sizes makes r2 equal 1 on the ellipse that touches the image's sides.
                const float dx = (x + 0.5f - 150.0f) / 150.0f, dy = (y + 0.5f - 65.0f) / 65.0f;
                const float r2 = dx * dx + dy * dy;
                // The second factor pulls the tail down to zero at r2 = 2, which is where the
                // corners lie. On the touching ellipse the value is 96 * 0.041 * 0.75, about 3;
                // near the middle it is close to 96.
                const int a = static_cast<int>(std::lround(96.0f * std::exp(-3.2f * r2) * std::max(0.0f, 1.0f - r2 * r2 * 0.25f)));
                if (a > 0) b.setPixel({x, y}, withAlpha(kTintMid, a));
            }
        }
    }
    {
        // Its lowest row of toggles must clear the bottom bar, which covers the panel's last rows.
        Bitmap& b = out.add("BottomBackgroundLarge", 121, 142);
        panel(b, 7.0f);
    }
    {
        // The edge line of a soloed band with its fade outwards, the same on every row.
        Bitmap& b = out.add("SoloBorder", 16, 64);
        for (int x = 0; x < 16; ++x) {
            const float t = 1.0f - x / 16.0f;
            // Column 0 is the line itself at 150. The fade falls with the square of the distance:
            // column 1 gets 62, column 8 gets 18 and column 15 rounds to 0.
            const int a = x == 0 ? 150 : static_cast<int>(std::lround(70.0f * t * t));
            b.getCanvas().fillRect({x, 0, x + 1, 64}, Color(255, 255, 255, static_cast<std::uint8_t>(a)));
        }
    }
    {
        // One LED segment: two lit rows and a gap. Light grey, tinted by the meter.
        Bitmap& b = out.add("OutputLevelMeterPart", 24, 3);
        // The end columns are painted at alpha 140 to soften the segment's sides. Row 2 is left as
        // add() cleared it.
        b.getCanvas().fillRect({1, 0, 23, 2}, Color(226, 226, 226));
        b.getCanvas().fillRect({0, 0, 1, 2}, Color(226, 226, 226, 140));
        b.getCanvas().fillRect({23, 0, 24, 2}, Color(226, 226, 226, 140));
    }
    {
        Bitmap& b = out.add("PeakLabelBackground", 24, 18);
        fill(b, roundRect({0, 0, 24, 18}, 3.0f), Color(10, 10, 12));
        fill(b, roundRect({1, 1, 23, 17}, 2.0f), vertical(Color(30, 30, 35), 1, Color(20, 20, 23), 17));
    }
    {
        // The match step indicator: a ring of three arcs, the first lit.
        Bitmap& b = out.add("EQMatchIcon", 24, 24);
        // The arcs cover 12 to 108, 132 to 228 and 252 to 348 degrees, leaving gaps of 24 degrees
        // centred on 0, 120 and 240.
        for (int i = 0; i < 3; ++i) {
            const float from = i * 120.0f + 12.0f;
            fill(b, arc(12, 12, 8.5f, from, from + 96.0f, 3.0f), i == 0 ? kAccent : Color(90, 90, 100));
        }
        fill(b, circle(12, 12, 2.2f), kInk);
    }
    {
        Bitmap& b = out.add("EQMatchError", 16, 16);
        // Uniting the triangle with its own outline makes it slightly larger in a single fill,
        // without a seam between body and border.
        fill(b, unite(polygon({{8, 1.5f}, {15, 14.5f}, {1, 14.5f}}), outline(polygon({{8, 1.5f}, {15, 14.5f}, {1, 14.5f}}), 1.2f)), kAccent);
        fill(b, segment(8, 5.8f, 8, 9.6f, 1.8f), Color(30, 20, 10));
        fill(b, circle(8, 12.2f, 1.0f), Color(30, 20, 10));
    }
}

// ---- button styles ----

void buttonStyles(Builder& out) {
    // Each style is drawn at the size its name is used with elsewhere here: ButtonDarkOff,
    // ButtonDarkYellow and ButtonBarOn below repeat these dimensions by hand, so change them
    // together.
    const struct {
        const char* prefix;
        int w, h;
        float radius;
    } styles[] = {{"Dark", 48, 22, 4.0f}, {"Bar", 40, 20, 4.0f}, {"Shape", 87, 24, 4.0f}};
    for (const auto& s : styles) {
        const std::string base = std::string("Button") + s.prefix;
        // The list's element type is deduced from the first entry, and the plain braces after it
        // convert to that type. The first entry must therefore keep its explicit std::pair.
        for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down}}) {
            Bitmap& b = out.add(base + suffix, s.w, s.h);
            buttonBody(b, look, s.radius);
            // The prefix is wrapped in a std::string because comparing two char pointers would
            // compare addresses, not text.
            if (std::string(s.prefix) == "Shape") chevronDown(b, s.w - 11.0f, s.h / 2.0f, 3.0f, look == Look::Down ? kAccent : kInkDim);
        }
    }
    buttonBody(out.add("ButtonDarkOff", 48, 22), Look::Off, 4.0f);
    buttonBody(out.add("ButtonDarkYellow", 48, 22), Look::On, 4.0f, Color(206, 142, 50), Color(150, 98, 30));
    {
        Bitmap& b = out.add("ButtonBarOn", 40, 20);
        // A muted face than the default amber, so that the bright underline below stands out as
        // the sign of being on.
        buttonBody(b, Look::On, 4.0f, Color(112, 80, 38), Color(78, 56, 28));
        fill(b, segment(6, 17.2f, 34, 17.2f, 1.4f), kAccent);
    }

    // The stereo strip: three segments L | both | R cut at 30 and 58.
    for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down},
                                       {"Off", Look::Off}, {"On", Look::On}}) {
        Bitmap& b = out.add(std::string("ButtonStereo") + suffix, 87, 26);
        if (look == Look::On)
            buttonBody(b, look, 5.0f, Color(112, 80, 38), Color(78, 56, 28));
        else
            buttonBody(b, look, 5.0f);
        // Each cut is a dark column beside a faint light one, which reads as an engraved groove: x
        // = 30 darkens column 29 and lightens column 30. Rows 0, 1, 24 and 25 are left alone so
        // the rim stays unbroken.
        for (float x : {30.0f, 58.0f}) {
            b.getCanvas().fillRect({static_cast<int>(x) - 1, 2, static_cast<int>(x), 24}, Color(14, 14, 16, 230));
            b.getCanvas().fillRect({static_cast<int>(x), 2, static_cast<int>(x) + 1, 24}, Color(255, 255, 255, 18));
        }
        // One underline in each segment, 18 pixels long: x = 6 to 24, 35 to 53 and 63 to 81.
        if (look == Look::On)
            for (float x0 : {4.0f, 33.0f, 61.0f}) fill(b, segment(x0 + 2, 22.6f, x0 + 20, 22.6f, 1.4f), kAccent);
    }

    for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down}}) {
        Bitmap& b = out.add(std::string("ButtonSolo") + suffix, 18, 16);
        buttonBody(b, look, 3.5f);
        centredText(b, "S", 9.0f, 8.0f, 7.0f, 1.3f, look == Look::Down ? kAccent : (look == Look::Active ? kInk : kInkDim));
    }

    // Popup buttons of the bottom bar: flat until hovered, a chevron at the right end.
    auto hover = [&](const std::string& name, Look look, int split) {
        Bitmap& b = out.add(name, 86, 24);
        const Shape body = roundRect({0.5f, 0.5f, 85.5f, 23.5f}, 4.0f);
        // The body is a thin veil of white, black or accent, not an opaque face, so the bar's own
        // gradient remains visible through it. The default branch draws the On look.
        switch (look) {
        case Look::Normal: fill(b, body, Color(255, 255, 255, 8)); fill(b, outline(body, 1.0f), Color(255, 255, 255, 22)); break;
        case Look::Active: fill(b, body, Color(255, 255, 255, 20)); fill(b, outline(body, 1.0f), Color(255, 255, 255, 44)); break;
        case Look::Down: fill(b, body, Color(0, 0, 0, 90)); fill(b, outline(body, 1.0f), Color(255, 255, 255, 20)); break;
        default: fill(b, body, withAlpha(kAccent, 44)); fill(b, outline(body, 1.0f), withAlpha(kAccent, 150)); break;
        }
        if (split > 0) {
            fill(b, roundRect({1.5f, 1.5f, static_cast<float>(split), 22.5f}, 3.0f), Color(255, 255, 255, 22));
            b.getCanvas().fillRect({split, 4, split + 1, 20}, Color(255, 255, 255, 40));
        }
        // Close to the right end, clear of the longest centred caption ("Pre+Post+SC").
        chevronUp(b, 81.5f, 12.0f, 2.6f, look == Look::On || look == Look::Down ? kAccent : kInkDim);
    };
    hover("ButtonHoverNormal", Look::Normal, 0);
    hover("ButtonHoverActive", Look::Active, 0);
    hover("ButtonHoverDown", Look::Down, 0);
    hover("ButtonHoverOn", Look::On, 0);

    // The gain scale: a pill with a groove; the bars are the groove lit or unlit.
    for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}}) {
        Bitmap& b = out.add(std::string("ButtonGainScale") + suffix, 84, 16);
        fill(b, roundRect({0, 0, 84, 16}, 8.0f), Color(10, 10, 12, 220));
        fill(b, roundRect({1, 1, 83, 15}, 7.0f), look == Look::Active ? Color(40, 40, 46, 230) : Color(30, 30, 34, 230));
        // The groove is the same for both looks; hovering lightens the pill around it and nothing
        // else.
        fill(b, roundRect({12.5f, 5, 78, 11}, 3.0f), Color(8, 8, 10, 255));
    }
    {
        Bitmap& b = out.add("ButtonGainScaleOff", 70, 6);
        fill(b, roundRect({0, 0, 70, 6}, 3.0f), Color(52, 52, 58));
        // A faint light strip over the upper half gives the unlit bar some roundness.
        fill(b, roundRect({0.5f, 0.5f, 69.5f, 3.0f}, 1.5f), Color(255, 255, 255, 14));
    }
    {
        Bitmap& b = out.add("ButtonGainScaleOn", 70, 6);
        fill(b, roundRect({0, 0, 70, 6}, 3.0f), vertical(kAccentHot, 0, kAccent, 6));
    }
}

// Body, outline and chevron repeat the values of ButtonHoverActive. What differs is the marked
// area on the left, so changes to the hover look need to be made in both places.
void outputActive(Builder& out) {
    Bitmap& b = out.add("ButtonOutputActive", 86, 24);
    const Shape body = roundRect({0.5f, 0.5f, 85.5f, 23.5f}, 4.0f);
    fill(b, body, Color(255, 255, 255, 20));
    fill(b, outline(body, 1.0f), Color(255, 255, 255, 44));
    // The left 42 pixels lead to the gain scale.
    fill(b, roundRect({1.5f, 1.5f, 42.0f, 22.5f}, 3.0f), Color(255, 255, 255, 16));
    b.getCanvas().fillRect({42, 4, 43, 20}, Color(255, 255, 255, 50));
    chevronUp(b, 81.5f, 12.0f, 2.6f, kInkDim);
}

// ---- knobs ----

// The dial a knob turns over: a groove over 270 degrees with its end marks.
void knobBack(Bitmap& b, bool active, bool small) {
    // The dial is taken to be square: the width alone fixes the centre and the outer radius.
    const float s = static_cast<float>(b.getWidth()), c = s / 2;
    const float outer = c - 1.0f;
    fill(b, circle(c, c, outer), Color(16, 16, 19));
    // The gradient's centre lies above the middle, at 0.6 c, which lights the dial from above: y =
    // 17.4 for a 58 pixel image.
    fill(b, circle(c, c, outer - 1.0f), radial(c, c - c * 0.4f, s, Color(42, 42, 48), Color(26, 26, 30)));
    // For the 58 pixel dial this gives c = 29, outer = 28 and a groove radius of 24.5; for the 38
    // pixel dial the values are 19, 18 and 15.
    const float groove = small ? outer - 3.0f : outer - 3.5f;
    const float width = small ? 2.6f : 3.2f;
    // The dark arc is 1.6 wider than the coloured one drawn over it, which leaves a 0.8 pixel
    // border along both sides of the groove.
    fill(b, arc(c, c, groove, -135.0f, 135.0f, width + 1.6f), Color(10, 10, 12));
    fill(b, arc(c, c, groove, -135.0f, 135.0f, width), active ? Color(86, 74, 58) : Color(58, 58, 64));
    // End and centre marks inside the groove.
    const float marks = groove - width - 1.6f;
    // Angles start at the top and grow clockwise, hence sine for x and minus cosine for y. So -135
    // degrees lands at the lower left, 0 at the top and 135 at the lower right.
    for (float a : {-135.0f, 0.0f, 135.0f}) {
        const float rad = a * 3.14159265f / 180.0f;
        fill(b, circle(c + marks * std::sin(rad), c - marks * std::cos(rad), 0.9f), kInkDim);
    }
    if (active) glow(b, outline(circle(c, c, groove), width), withAlpha(kAccent, 40), 2.0f);
}

// The states share traits in pairs: Active and Rotate have the lighter rim of the cap, Rotate and
// Down have the accent glow. The indicator's colour tells those last two apart.
enum class Knob { Normal, Active, Rotate, Down };

// A round cap with its indicator pointing straight up (rotated by the knob).
void knobCap(Bitmap& b, float capRadius, Knob state) {
    const float c = b.getWidth() / 2.0f;
    // The shadow sits one pixel lower than the cap and is drawn before it, so it shows mainly
    // along the bottom.
    glow(b, circle(c, c + 1.0f, capRadius), Color(0, 0, 0, 120), 3.0f);
    const Color rim = state == Knob::Active || state == Knob::Rotate ? Color(96, 96, 106) : Color(78, 78, 86);
    fill(b, circle(c, c, capRadius), rim);
    const Color top = state == Knob::Down ? Color(52, 52, 58) : (state == Knob::Normal ? Color(64, 64, 72) : Color(72, 72, 80));
    fill(b, circle(c, c, capRadius - 1.2f), radial(c, c, capRadius, top, Color(40, 40, 46)));
    const Color indicator = state == Knob::Rotate ? kAccent : (state == Knob::Down ? kAccentHot : kInk);
    // The indicator starts 3 pixels inside the cap's edge and ends at 0.38 of its radius from the
    // centre. With a radius of 18 in a 58 pixel image it runs from y = 14 to about 22.2. Large
    // caps get the thicker stroke.
    fill(b, segment(c, c - capRadius + 3.0f, c, c - capRadius * 0.38f, capRadius > 12 ? 2.4f : 2.0f), indicator);
    if (state == Knob::Rotate || state == Knob::Down)
        glow(b, segment(c, c - capRadius + 3.0f, c, c - capRadius * 0.38f, 1.0f), withAlpha(kAccent, 90), 2.5f);
}

// The level ring's marker: only a notch on the outer ring, so the inner knob shows through.
void ringMarker(Bitmap& b, Knob state) {
    const float c = b.getWidth() / 2.0f;
    const Color col = state == Knob::Rotate ? kAccent : (state == Knob::Down ? kAccentHot : (state == Knob::Active ? kInk : Color(180, 182, 190)));
    // A dark stroke half a pixel wider on each side separates the marker from the dial. The marker
    // spans y = 3 to 8, across the groove of the 58 pixel dial, whose middle is at y = 4.5 at the
    // top.
    fill(b, segment(c, 2.6f, c, 8.4f, 3.0f), Color(10, 10, 12, 200));
    fill(b, segment(c, 3.0f, c, 8.0f, 2.0f), col);
    if (state != Knob::Normal) glow(b, segment(c, 3.0f, c, 8.0f, 1.0f), withAlpha(state == Knob::Active ? kInk : kAccent, 70), 2.5f);
}

void knobs(Builder& out) {
    // Dials and overlays centre themselves on half their own width, so an overlay must have the
    // same size as the dial it lies on: 58 for the outer dials, 38 for the inner ones.
    knobBack(out.add("KnobOuterBackNormal", 58, 58), false, false);
    knobBack(out.add("KnobOuterBackActive", 58, 58), true, false);
    knobBack(out.add("KnobInnerBackNormal", 38, 38), false, true);
    knobBack(out.add("KnobInnerBackActive", 38, 38), true, true);
    const std::pair<const char*, Knob> states[] = {{"Normal", Knob::Normal}, {"Active", Knob::Active}, {"Rotate", Knob::Rotate}, {"Down", Knob::Down}};
    for (const auto& [suffix, state] : states) ringMarker(out.add(std::string("KnobOuterOverlay") + suffix, 58, 58), state);
    for (const auto& [suffix, state] : states) knobCap(out.add(std::string("KnobSmallOverlay") + suffix, 38, 38), 11.5f, state);
    for (const auto& [suffix, state] : states) knobCap(out.add(std::string("KnobLargeOverlay") + suffix, 58, 58), 18.0f, state);
}

void slider(Builder& out) {
    for (bool active : {false, true}) {
        Bitmap& b = out.add(active ? "SliderActiveBack" : "SliderNormalBack", 100, 8);
        // The track covers rows 1 to 6, leaving a clear row above and below. Hovering warms the
        // fill towards the accent and keeps the geometry.
        fill(b, roundRect({0, 1, 100, 7}, 3.0f), Color(10, 10, 12));
        fill(b, roundRect({1, 2, 99, 6}, 2.0f), active ? Color(70, 62, 50) : Color(50, 50, 56));
    }
    for (bool active : {false, true}) {
        Bitmap& b = out.add(active ? "SliderActiveButton" : "SliderNormalButton", 12, 16);
        buttonBody(b, active ? Look::Active : Look::Normal, 3.0f);
        // The grip line is centred on the 12 x 16 thumb, at x = 6 and around y = 8.
        fill(b, segment(6, 4.5f, 6, 11.5f, 1.6f), active ? kAccent : kInkDim);
    }
}

// ---- bars and panels ----

void barsAndPanels(Builder& out) {
    {
        Bitmap& b = out.add("LogoBar", 1200, 38);
        gui::Gradient g;
        g.addStop(Color(44, 44, 50), 0.0f);
        g.addStop(Color(30, 30, 34), 1.0f);
        b.fillGradient({0, 0, 1200, 38}, g, 3);
        // The last two rows close the bar: a faint light line, then the dark edge towards whatever
        // lies beneath.
        b.getCanvas().fillRect({0, 36, 1200, 37}, Color(255, 255, 255, 14));
        b.getCanvas().fillRect({0, 37, 1200, 38}, kEdge);
        // The mark: an amber bell curve over three bars, then the name. Visible from x = 175.
        const float x0 = 190.0f;
        for (int i = 0; i < 3; ++i) {
            // The bars are 6, 10 and 14 pixels high and stand on a common base at y = 27.
            const float h = 6.0f + i * 4.0f;
            fill(b, roundRect({x0 + i * 5.0f, 27.0f - h, x0 + i * 5.0f + 3.0f, 27.0f}, 1.2f), Color(120, 120, 130));
        }
        std::vector<std::pair<float, float>> bell;
        for (int i = 0; i <= 24; ++i) {
            const float t = i / 24.0f, x = x0 - 3.0f + t * 20.0f;
            // The bell peaks at t = 0.55, where x = 198 and y = 11. At both ends the exponential
            // is almost 0, so the curve starts and finishes close to y = 26.
            bell.emplace_back(x, 26.0f - 15.0f * std::exp(-std::pow((t - 0.55f) * 4.2f, 2.0f)));
        }
        // The 25 points are joined by 24 segments. Writing the test as i + 1 < size() avoids the
        // unsigned wrap that size() - 1 would have on an empty list.
        for (std::size_t i = 0; i + 1 < bell.size(); ++i)
            fill(b, segment(bell[i].first, bell[i].second, bell[i + 1].first, bell[i + 1].second, 2.0f), kAccent);
        fill(b, text("ORVELLA", x0 + 26.0f, 12.0f, 13.0f, 2.1f), kInk);
        // The second text is placed by the measured width of the first, so textWidth() has to be
        // given the same word and the same 13.0 as the line above.
        fill(b, text("24-BAND EQ", x0 + 27.0f + textWidth("ORVELLA", 13.0f) + 9.0f, 17.5f, 7.0f, 1.2f), kInkDim);
    }
    {
        Bitmap& b = out.add("BottomBar", 1060, 27);
        gui::Gradient g;
        g.addStop(Color(36, 36, 41), 0.0f);
        g.addStop(Color(26, 26, 30), 1.0f);
        b.fillGradient({0, 0, 1060, 27}, g, 3);
        // The mirror image of LogoBar's finish: here the dark edge is the top row, with the light
        // line under it.
        b.getCanvas().fillRect({0, 0, 1060, 1}, kEdge);
        b.getCanvas().fillRect({0, 1, 1060, 2}, Color(255, 255, 255, 16));
    }
    {
        // The panel floats over the lower display: its body ends above the piano strip at every
        // window height (the strip's top comes within 118 px of the panel's top in the tallest
        // windows), and below the body the container lets clicks through to the strip.
        Bitmap& b = out.add("ControlsBackground", 481, 153);
        // Rows 0 to 9 and 118 to 152 of the image stay clear; the panel's layers and its highlight
        // follow the box, not the bitmap.
        panelIn(b, {0.0f, 10.0f, 481.0f, 118.0f}, 10.0f, 238);
        // Column rules between the band buttons, the knobs and the placement group.
        for (int x : {112, 368}) {
            // The rules run from row 24 to 107, inside the body's 10 to 118, so they stop short of
            // its rim.
            b.getCanvas().fillRect({x, 24, x + 1, 108}, Color(0, 0, 0, 90));
            b.getCanvas().fillRect({x + 1, 24, x + 2, 108}, Color(255, 255, 255, 14));
        }
    }
    {
        // Over the three band knobs at 30, 114 and 198.
        Bitmap& b = out.add("ControlsLabels", 230, 12);
        centredText(b, "FREQ", 30.0f, 6.0f, 7.0f, 1.25f, kInkDim);
        centredText(b, "GAIN", 114.0f, 6.0f, 7.0f, 1.25f, kInkDim);
        centredText(b, "Q", 198.0f, 6.0f, 7.0f, 1.25f, kInkDim);
    }
    {
        Bitmap& b = out.add("MonoLabel", 87, 26);
        // The same 87 x 26 size and corner radius as the ButtonStereo images, but flat, so it does
        // not look like something to press.
        fill(b, roundRect({0.5f, 0.5f, 86.5f, 25.5f}, 5.0f), Color(0, 0, 0, 70));
        fill(b, outline(roundRect({0.5f, 0.5f, 86.5f, 25.5f}, 5.0f), 1.0f), Color(255, 255, 255, 22));
        centredText(b, "MONO", 43.5f, 13.0f, 7.0f, 1.25f, kInkDim);
    }
    {
        Bitmap& b = out.add("ParameterValueDisplayBackground", 90, 34);
        fill(b, roundRect({0, 0, 90, 34}, 6.0f), Color(8, 8, 10, 235));
        fill(b, roundRect({1, 1, 89, 33}, 5.0f), vertical(Color(46, 46, 52, 240), 1, Color(32, 32, 36, 240), 33));
        // The accent outline lies just inside the rim, at 1.5 pixels, with the radius reduced to
        // match (6, 5, then 4.5).
        fill(b, outline(roundRect({1.5f, 1.5f, 88.5f, 32.5f}, 4.5f), 1.0f), withAlpha(kAccent, 60));
    }
    {
        Bitmap& b = out.add("EQParameterDisplay", 130, 70);
        fill(b, roundRect({0, 0, 130, 70}, 8.0f), Color(8, 8, 10, 200));
        // Lower alpha values than the other panels let more of what is behind the box show
        // through.
        fill(b, roundRect({1, 1, 129, 69}, 7.0f), vertical(Color(40, 40, 46, 210), 1, Color(24, 24, 28, 210), 69));
    }
    // Tall enough for its bottom row (Freeze, Spectrum Grab, EQ Match) to clear the bottom bar it overlaps.
    panel(out.add("AnalyzerBackground", 190, 190), 8.0f);
    {
        Bitmap& b = out.add("EQMatchBackground", 310, 115);
        panel(b, 8.0f);
        // A dark row over a light row makes an engraved rule, with 14 pixels of margin at either
        // end.
        b.getCanvas().fillRect({14, 70, 296, 71}, Color(0, 0, 0, 90));
        b.getCanvas().fillRect({14, 71, 296, 72}, Color(255, 255, 255, 14));
    }
}

// ---- own-style buttons and state images ----

void ownButtons(Builder& out) {
    for (const char* kind : {"Enable", "Delete"}) {
        // The names are put together from kind and suffix, such as ButtonEnableNormal; both kinds
        // share the same bodies, and their symbols come from separate icons.
        for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down}})
            buttonBody(out.add(std::string("Button") + kind + suffix, 28, 24), look, 4.0f);
    }
    // The enable button's image while the band is disabled.
    {
        Bitmap& b = out.add("ButtonEnableOff", 28, 24);
        buttonBody(b, Look::Off, 4.0f);
        // The inner dark outline makes the face look sunken, beyond what the Off look does by
        // itself.
        fill(b, outline(roundRect({1.5f, 1.5f, 26.5f, 22.5f}, 3.0f), 1.0f), Color(0, 0, 0, 120));
    }
    // The Gain-Q link: a soft pill to hover; the state image is the link bar between the knobs.
    for (const auto& [suffix, look] : {std::pair{"Active", Look::Active}, {"Down", Look::Down}}) {
        // Only the hovered and pressed images exist for this button; there is none for the resting
        // state.
        Bitmap& b = out.add(std::string("ButtonGainQ") + suffix, 28, 60);
        const Shape body = roundRect({1.5f, 1.5f, 26.5f, 58.5f}, 8.0f);
        fill(b, body, look == Look::Down ? Color(0, 0, 0, 80) : Color(255, 255, 255, 18));
        fill(b, outline(body, 1.0f), Color(255, 255, 255, look == Look::Down ? 20 : 40));
    }
    for (bool on : {false, true}) {
        Bitmap& b = out.add(on ? "ButtonGainQOn" : "ButtonGainQOff", 6, 36);
        fill(b, roundRect({0, 0, 6, 36}, 3.0f), on ? vertical(kAccentHot, 0, kAccent, 36) : vertical(Color(74, 74, 82), 0, Color(56, 56, 62), 36));
        // The short line covers the middle third of the bar, y = 12 to 24, in a tone darker than
        // either gradient.
        fill(b, segment(3, 12, 3, 24, 1.2f), on ? Color(120, 70, 16) : Color(36, 36, 40));
    }
    // These pass Look::On because it is the one look that takes its face colours from the caller.
    buttonBody(out.add("ButtonDarkBlue", 48, 22), Look::On, 4.0f, Color(70, 112, 170), Color(44, 76, 122));
    buttonBody(out.add("ButtonDarkPurple", 48, 22), Look::On, 4.0f, Color(124, 88, 168), Color(86, 58, 122));
    // The same muted amber as ButtonBarOn at 22 pixels wide, without the underline.
    for (const char* kind : {"Bypass", "Phase", "AutoGain", "Metering"})
        buttonBody(out.add(std::string("ButtonBar") + kind, 22, 20), Look::On, 4.0f, Color(112, 80, 38), Color(78, 56, 28));
    buttonBody(out.add("ButtonBarFullScreen", 22, 20), Look::On, 4.0f, Color(112, 80, 38), Color(78, 56, 28));
}

// ---- icons ----

const float kStroke = 1.5f;

// Coordinates are image pixels with y growing downwards. Shapes are placed around the image's
// middle, for example 6 in a 12 pixel icon, so a change of size means new coordinates throughout.
void icons(Builder& out) {
    {
        Bitmap& b = out.add("IconEnabled", 12, 12);
        // The arc from 40 to 320 degrees leaves 80 degrees open at the top, and the upright stroke
        // enters through that gap. IconBypass uses the same figure.
        fill(b, arc(6, 6.5f, 4.3f, 40.0f, 320.0f, kStroke), kInk);
        fill(b, segment(6, 1.0f, 6, 6.0f, kStroke), kInk);
    }
    {
        Bitmap& b = out.add("IconDelete", 16, 16);
        fill(b, unite(segment(4, 4, 12, 12, 1.8f), segment(12, 4, 4, 12, 1.8f)), kInk);
    }
    {
        Bitmap& b = out.add("IconStereo", 12, 12);
        // The centres are 3.4 apart, which equals the radius, so either circle passes through the
        // middle of the other.
        fill(b, outline(circle(4.3f, 6, 3.4f), 1.3f), kInk);
        fill(b, outline(circle(7.7f, 6, 3.4f), 1.3f), kInk);
    }
    {
        Bitmap& b = out.add("IconScissors", 12, 12);
        // Blades and handles mirror each other about x = 6: 3.2 with 8.8, 9.5 with 2.5, and 2.9
        // with 9.1 for the rings.
        fill(b, unite(segment(3.2f, 8.2f, 9.5f, 1.0f, 1.3f), segment(8.8f, 8.2f, 2.5f, 1.0f, 1.3f)), kInk);
        fill(b, outline(circle(2.9f, 9.3f, 1.8f), 1.2f), kInk);
        fill(b, outline(circle(9.1f, 9.3f, 1.8f), 1.2f), kInk);
    }
    triangle(out.add("IconPreviousSmall", 8, 8), 6, 1, 6, 7, 1.5f, 4, kInk);
    triangle(out.add("IconNextSmall", 8, 8), 2, 1, 2, 7, 6.5f, 4, kInk);
    {
        Bitmap& b = out.add("IconFreeze", 12, 12);
        for (int i = 0; i < 3; ++i) {
            // Three full diameters in steps of 60 degrees give the six arms of the snowflake.
            const float a = i * 3.14159265f / 3.0f;
            fill(b, segment(6 - 5 * std::sin(a), 6 - 5 * std::cos(a), 6 + 5 * std::sin(a), 6 + 5 * std::cos(a), 1.3f), kInk);
        }
        fill(b, circle(6, 6, 1.3f), kInk);
    }
    {
        // Spectrum bars under a grabbing bracket.
        Bitmap& b = out.add("IconSpectrumGrab", 12, 12);
        const float heights[4] = {3.0f, 6.0f, 4.5f, 2.5f};
        // Bars are 1.8 wide in steps of 2.7 and grow upwards from y = 11, so the last one ends at
        // 10.9.
        for (int i = 0; i < 4; ++i) fill(b, roundRect({1.0f + i * 2.7f, 11.0f - heights[i], 2.8f + i * 2.7f, 11.0f}, 0.5f), kInk);
        fill(b, unite(segment(1, 3, 1, 1, 1.2f), unite(segment(1, 1, 11, 1, 1.2f), segment(11, 1, 11, 3, 1.2f))), kInk);
    }
    {
        Bitmap& b = out.add("IconEQMatch", 12, 12);
        for (int k = 0; k < 2; ++k) {
            std::vector<std::pair<float, float>> p;
            // The second curve is the first turned upside down at 0.6 of its height (1.92 instead
            // of 3.2) and is drawn dimmer over it. Thirteen points span one full sine period from
            // x = 0.8 to 11.24.
            for (int i = 0; i <= 12; ++i) p.emplace_back(0.8f + i * 0.87f, 6.0f + (k ? -1.0f : 1.0f) * 3.2f * std::sin(i / 12.0f * 6.2831853f) * (k ? 0.6f : 1.0f));
            for (int i = 0; i < 12; ++i) fill(b, segment(p[i].first, p[i].second, p[i + 1].first, p[i + 1].second, 1.2f), k ? kInkDim : kInk);
        }
    }
    {
        Bitmap& b = out.add("IconBypass", 12, 12);
        fill(b, arc(6, 6.5f, 4.3f, 40.0f, 320.0f, kStroke), kInk);
        fill(b, segment(6, 1.0f, 6, 6.0f, kStroke), kInk);
    }
    {
        Bitmap& b = out.add("IconPhase", 12, 12);
        fill(b, outline(circle(6, 6, 3.8f), 1.3f), kInk);
        fill(b, segment(2, 10, 10, 2, 1.3f), kInk);
    }
    {
        Bitmap& b = out.add("IconAutoGain", 12, 12);
        fill(b, text("A", 1.0f, 3.0f, 7.0f, 1.3f), kInk);
        triangle(b, 9.5f, 1.0f, 12.0f, 4.5f, 7.0f, 4.5f, kInk);
        // The shaft starts at y = 4, inside the arrow head that ends at 4.5, so no gap shows
        // between them.
        fill(b, segment(9.5f, 4.0f, 9.5f, 10.0f, 1.2f), kInk);
    }
    {
        Bitmap& b = out.add("IconMetering", 12, 12);
        const float heights[3] = {4.0f, 7.0f, 10.0f};
        for (int i = 0; i < 3; ++i) fill(b, roundRect({1.5f + i * 3.4f, 11.0f - heights[i], 3.7f + i * 3.4f, 11.0f}, 0.5f), kInk);
    }
    for (bool on : {false, true}) {
        // A keyboard: white keys with three black keys.
        Bitmap& b = out.add(on ? "IconPianoOn" : "IconPiano", 18, 18);
        const Color key = on ? kAccent : Color(190, 192, 198);
        fill(b, roundRect({1, 3, 17, 15}, 2.0f), Color(10, 10, 12));
        // White keys are 3 wide in steps of 3.6, which leaves gaps of 0.6. The black keys are
        // centred on those gaps: the first gap is at 5.3, and the first black key spans 4.3 to
        // 6.3.
        for (int i = 0; i < 4; ++i) fill(b, roundRect({2.0f + i * 3.6f, 4.0f, 5.0f + i * 3.6f, 14.0f}, 0.8f), key);
        for (int i = 0; i < 3; ++i) fill(b, roundRect({4.3f + i * 3.6f, 4.0f, 6.3f + i * 3.6f, 10.0f}, 0.5f), Color(14, 14, 16));
    }
    {
        Bitmap& b = out.add("IconMenu", 10, 10);
        for (float y : {2.0f, 5.0f, 8.0f}) fill(b, segment(1.2f, y, 8.8f, y, 1.3f), kInk);
    }
    {
        Bitmap& b = out.add("IconResize", 10, 10);
        // Three parallel diagonals in the lower right corner: d = 3 runs from (6.7, 9.2) to (9.2,
        // 6.7), and larger values give longer lines further from the corner.
        for (float d : {3.0f, 6.0f, 9.0f}) fill(b, segment(9.2f - d + 0.5f, 9.2f, 9.2f, 9.2f - d + 0.5f, 1.2f), kInk);
    }
    for (bool redo : {false, true}) {
        Bitmap& b = out.add(redo ? "IconRedo" : "IconUndo", 12, 12);
        // Mirrors an x coordinate about the middle of the icon for redo. An arc takes angles
        // instead, so its range is negated and swapped by hand: -80 to 100 becomes -100 to 80.
        auto X = [&](float x) { return redo ? 12.0f - x : x; };
        fill(b, arc(6, 7, 4.0f, redo ? -100.0f : -80.0f, redo ? 80.0f : 100.0f, kStroke), kInk);
        triangle(b, X(0.6f), 4.0f, X(4.8f), 1.0f, X(4.8f), 7.0f, kInk);
    }
    triangle(out.add("IconPrevious", 8, 10), 6.5f, 1, 6.5f, 9, 1, 5, kInk);
    triangle(out.add("IconNext", 8, 10), 1.5f, 1, 1.5f, 9, 7, 5, kInk);
    {
        Bitmap& b = out.add("IconFullScreen", 12, 12);
        const float l = 1.0f, r = 11.0f, k = 3.5f;
        // Each entry holds a corner and the directions leading inwards from it, so one expression
        // draws all four brackets.
        for (const auto& [cx, cy, dx, dy] : {std::array<float, 4>{l, l, 1, 1}, {r, l, -1, 1}, {l, r, 1, -1}, {r, r, -1, -1}})
            fill(b, unite(segment(cx, cy, cx + dx * k, cy, 1.4f), segment(cx, cy, cx, cy + dy * k, 1.4f)), kInk);
    }
    {
        Bitmap& b = out.add("IconPause", 10, 10);
        fill(b, roundRect({2, 1, 4, 9}, 0.6f), kInk);
        fill(b, roundRect({6, 1, 8, 9}, 0.6f), kInk);
    }
    fill(out.add("IconRecord", 10, 10), circle(5, 5, 3.8f), kInk);
}

// ---- branded layer ----

void branded(Builder& out) {
    for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down}}) {
        // Light buttons: their captions are black.
        Bitmap& b = out.add(std::string("ButtonDialog") + suffix, 110, 24);
        fill(b, roundRect({0, 0, 110, 24}, 5.0f), kEdge);
        // As with buttonBody(), the pressed face is darker at the top and the other two are
        // lighter there.
        const Color top = look == Look::Down ? Color(170, 170, 178) : (look == Look::Active ? Color(232, 232, 238) : Color(212, 212, 218));
        const Color bottom = look == Look::Down ? Color(196, 196, 204) : (look == Look::Active ? Color(200, 200, 208) : Color(178, 178, 186));
        fill(b, roundRect({1, 1, 109, 23}, 4.0f), vertical(top, 1, bottom, 23));
        if (look == Look::Active) fill(b, outline(roundRect({1.5f, 1.5f, 108.5f, 22.5f}, 3.5f), 1.0f), withAlpha(kAccent, 200));
    }
    for (const auto& [suffix, look] : {std::pair{"Normal", Look::Normal}, {"Active", Look::Active}, {"Down", Look::Down}}) {
        Bitmap& b = out.add(std::string("ButtonRemove") + suffix, 12, 12);
        // The disc turns to the accent when pressed, and the cross then changes from light to dark
        // to keep its contrast.
        fill(b, circle(6, 6, 5.6f), look == Look::Down ? kAccent : (look == Look::Active ? Color(90, 90, 100) : Color(50, 50, 56)));
        fill(b, unite(segment(4, 4, 8, 8, 1.3f), segment(8, 4, 4, 8, 1.3f)), look == Look::Down ? Color(30, 20, 10) : kInk);
    }
    {
        Bitmap& b = out.add("LightOff", 8, 8);
        fill(b, circle(4, 4, 3.5f), Color(10, 10, 12));
        fill(b, circle(4, 4, 2.6f), radial(3.4f, 3.2f, 3.0f, Color(70, 62, 52), Color(40, 36, 32)));
    }
    {
        Bitmap& b = out.add("LightOn", 8, 8);
        glow(b, circle(4, 4, 2.6f), withAlpha(kAccent, 110), 1.6f);
        // The gradient's centre matches that of LightOff, so the highlight stays in place when the
        // light switches.
        fill(b, circle(4, 4, 2.8f), radial(3.4f, 3.2f, 3.0f, kAccentHot, kAccent));
    }
    {
        // Light paper: the dialog's labels are drawn in the text's default black.
        Bitmap& b = out.add("DialogGeneric", 420, 260);
        fill(b, roundRect({0, 0, 420, 260}, 12.0f), Color(12, 12, 14, 250));
        fill(b, roundRect({1, 1, 419, 259}, 11.0f), vertical(Color(242, 239, 232, 252), 1, Color(222, 218, 210, 252), 259));
        // A title strip and the mark in the left column; content starts at (124, 29).
        fill(b, roundRect({1, 1, 419, 22}, 11.0f), Color(0, 0, 0, 14));
        b.getCanvas().fillRect({12, 22, 408, 23}, Color(0, 0, 0, 60));
        b.getCanvas().fillRect({110, 34, 111, 240}, Color(0, 0, 0, 40));
        fill(b, outline(circle(56, 84, 30.0f), 3.0f), withAlpha(kAccentDeep, 240));
        const Color ink(40, 40, 46);
        std::vector<std::pair<float, float>> bell;
        for (int i = 0; i <= 30; ++i) {
            const float t = i / 30.0f;
            // The curve peaks at (56, 72), straight above the ring's centre, and ends near y =
            // 97.5 at x = 36 and 76, which keeps it within the ring's radius of 30.
            bell.emplace_back(36.0f + 40.0f * t, 98.0f - 26.0f * std::exp(-std::pow((t - 0.5f) * 4.0f, 2.0f)));
        }
        for (int i = 0; i < 30; ++i) fill(b, segment(bell[i].first, bell[i].second, bell[i + 1].first, bell[i + 1].second, 2.4f), ink);
        centredText(b, "ORVELLA", 56.0f, 136.0f, 9.0f, 1.6f, ink);
    }
    {
        // The hint box: light paper for the text's default black. The label stretches it by
        // repeating its middle rows (the top and bottom 16 rows stay as drawn), so the rows between
        // are flat and the info mark sits in the top right corner, in the right margin (35 px).
        Bitmap& b = out.add("HelpHintBackground", 260, 48);
        fill(b, roundRect({0, 0, 260, 48}, 7.0f), Color(12, 12, 14, 235));
        // One flat colour: with a gradient, repeating the middle rows would break the shading.
        fill(b, roundRect({1, 1, 259, 47}, 6.0f), Color(244, 241, 233, 245));
        // The ring's lowest point is about y = 15.7 with its stroke, just inside the 16 top rows
        // that are not repeated.
        fill(b, outline(circle(243, 9.5f, 5.6f), 1.2f), withAlpha(kAccentDeep, 230));
        fill(b, segment(243, 8.6f, 243, 12.6f, 1.4f), withAlpha(kAccentDeep, 240));
        fill(b, circle(243, 6.4f, 0.8f), withAlpha(kAccentDeep, 240));
    }
    {
        Bitmap& b = out.add("MidiLearnLabelBackground", 400, 24);
        // The shape starts at y = -8, so its upper corners fall outside the image and just the
        // lower two appear rounded.
        fill(b, roundRect({0, -8, 400, 24}, 8.0f), Color(44, 32, 16, 225));
        // The half-plane has the opposite sign to the one in buttonBody(): it is negative below y
        // = 10, so the accent line follows the bottom and the lower sides.
        fill(b, intersect(outline(roundRect({0.5f, -8, 399.5f, 23.5f}, 8.0f), 1.0f), [](float, float y) { return 10.0f - y; }),
             withAlpha(kAccent, 180));
    }
    {
        // A marker bubble with its pointer at the lower left.
        Bitmap& b = out.add("MidiLearnLabel", 40, 24);
        // Bubble and pointer overlap between y = 16 and 18.5. Uniting them first means the
        // translucent fill covers that area once and shows no darker patch.
        const Shape bubble = unite(roundRect({0.5f, 0.5f, 39.5f, 18.5f}, 5.0f), polygon({{4, 16}, {12, 16}, {4, 23.5f}}));
        fill(b, bubble, withAlpha(kAccent, 235));
        fill(b, outline(roundRect({1.5f, 1.5f, 38.5f, 17.5f}, 4.0f), 1.0f), Color(255, 230, 180, 90));
    }
}

} // namespace

// Builds everything anew on each call. The call order below sets the order of the returned list
// and has no other effect, since no drawing step reads another image.
std::vector<Image> drawAll() {
    Builder out;
    curveImages(out);
    buttonStyles(out);
    outputActive(out);
    knobs(out);
    slider(out);
    barsAndPanels(out);
    ownButtons(out);
    icons(out);
    branded(out);
    // A member of a local object is not moved implicitly on return, so without std::move the list
    // would be copied.
    return std::move(out.images);
}

} // namespace artwork
