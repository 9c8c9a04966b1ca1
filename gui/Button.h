// The push button and the base of the select, toggle and level buttons: a background from its
// shared style, a state image for on and off, and a caption (a text or an icon). Each press is
// one value edit; the hover highlight cross-fades the normal and hover images.
#pragma once
#include "foundation/IntervalTimer.h"
#include "gui/Color.h"
#include "gui/ValueControl.h"

#include <memory>
#include <string_view>

namespace gui {

class Bitmap;
class Canvas;
class PopupMenu;
class Text;

class Button : public RolloverValueControl {
public:
    enum Image : int { Normal = 0, Active = 1, Down = 2, Off = 3, On = 4 };
    enum VisualState : int { StateNormal = 0, StateHover = 1, StateDown = 2 };

    // Looks shared by the buttons of a kind. A button copies the settings once, when made, and
    // draws the images directly.
    class Style : public Component {
    public:
        explicit Style(UserInterface& ui);
        ~Style() override;

        Property<bool> imageCentred{nullptr, false};
        Property<int> height{nullptr, 0};
        Property<int> width{nullptr, 0};
        Property<int> restingAlpha{nullptr, 255};
        // 0 left, 2 right, other values centred.
        Property<int> stateImageAlignment{nullptr, 0};
        Property<int> stateImageMargin{nullptr, 0};
        Property<int> stateImageAlpha{nullptr, 255};
        Property<bool> stateImageFills{nullptr, false};
        // 0 left, 1 centre, 2 right.
        Property<int> captionAlignment{nullptr, 1};
        Property<Color> captionColour{nullptr, Color(0, 0, 0, 255)};
        Property<int> captionAlpha{nullptr, 255};
        Property<int> captionOffsetX{nullptr, 0};
        Property<int> captionOffsetY{nullptr, 0};
        Property<int> contentInset{nullptr, 0};

        // Normal, Active, Down, Off and On by resource name; an empty name gives an empty image.
        // The size becomes Normal's, or Active's when Normal is empty.
        void loadImages(std::string_view normal, std::string_view active, std::string_view down,
                        std::string_view off, std::string_view on);
        Bitmap& image(int index) { return *images[index]; }

    private:
        std::unique_ptr<Bitmap> images[5];
    };

    // Without a style the button makes a default one, which it owns.
    Button(UserInterface& ui, Style* style = nullptr, IntervalTimer* pressClock = nullptr);
    ~Button() override;

    Property<bool> imageCentred{this, false};
    // While pressed the down look stays when the pointer leaves, and contents do not shift.
    Property<bool> stayDown{nullptr, false};
    Property<bool> on{this, false};
    // A click flips on.
    Property<bool> toggles{nullptr, false};
    Property<int> stateImageAlignment{this, 0};
    Property<int> stateImageMargin{this, 0};
    Property<int> stateImageAlpha{nullptr, 255};
    // -1 unset; else the state image's alpha while on.
    Property<int> stateImageAlphaOn{nullptr, -1};
    Property<bool> stateImageFills{this, false};
    Property<int> captionAlignment{this, 1};
    Property<int> captionMargin{this, 6};
    Property<int> captionAlpha{nullptr, 255};
    Property<int> captionOffsetX{this, 0};
    Property<int> captionOffsetY{this, 0};
    // A toggling button held longer than 500 ms switches off again on release.
    Property<bool> momentaryOnHold{nullptr, false};
    Property<int> contentInset{nullptr, 0};
    // Shown below the button by a left press (not owned).
    Property<PopupMenu*> popupMenu{nullptr, nullptr};

    void propertyChanged(const void* property) override;
    void performCommand(int code) override;
    void getContentRect(Rect& out) const override;
    void paint(Canvas& canvas) override;
    // Mode 0 as the button looks now, 1 not highlighted, 2 highlighted.
    void paintHighlighted(Canvas& canvas, bool highlighted) override { paintMode(canvas, highlighted ? 2 : 1); }
    void paintMode(Canvas& canvas, int mode);
    int getAlphaAt(Point point) override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onMouseDrag(Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;

    // Draws the caption text at point; subclasses draw other contents here.
    virtual void paintCaption(Canvas& canvas, Point point);

    // An empty name removes the icon.
    void setIcon(std::string_view name);
    // The button's own Off (0) or On (1) image; an empty name falls back to the style's.
    void setStateImage(int state, std::string_view name);
    // Cuts the button out of a strip: its size and the image section's top-left.
    void setImageRect(const Rect& rect);

    Text& getCaption() { return *caption; }
    // The state image i (0 off, 1 on) and the icon, or null when none is set.
    Bitmap* getStateImage(int i) const { return i == 0 || i == 1 ? stateImages[i].get() : nullptr; }
    Bitmap* getIcon() const { return icon.get(); }
    Style& getStyle() { return *style; }
    int getVisualState() const { return visualState; }
    bool isPressed() const { return pressed; }

protected:
    void setVisualState(int state, bool highlight);
    // Draws image over the button: a section in image-rectangle mode, centred, or nine-slice.
    void drawFilling(Canvas& canvas, Bitmap& image, int alpha, bool blended);
    void paintBackground(Canvas& canvas, int mode);
    void paintStateImage(Canvas& canvas);
    void paintContents(Canvas& canvas);
    void onCaptionChanged(NotifyEvent::Argument);

    Point imageOffset;
    std::unique_ptr<Bitmap> icon;
    bool pressed = false;
    bool momentaryPress = false;
    std::unique_ptr<Bitmap> stateImages[2];
    int stateIndex = 0;
    int visualState = StateNormal;
    Style* style;
    std::unique_ptr<Style> ownStyle;
    std::unique_ptr<Text> caption;
    std::unique_ptr<IntervalTimer> pressTimer;
    bool imageRectMode = false;
};

} // namespace gui
