// Level meters: a control mapping dB to pixels, an LED-style segmented meter for one or two
// channels, and a label showing the held peak.
#pragma once
#include "dsp/DisplaySources.h"
#include "gui/Animation.h"
#include "gui/Control.h"
#include "gui/Gradient.h"
#include "gui/MultiLabel.h"

#include <functional>
#include <memory>

namespace gui {
class Bitmap;
}

namespace window {

class LevelDisplay : public gui::Control, public gui::AnimatedObject {
public:
    LevelDisplay(gui::UserInterface& ui, gui::Animator* animator);
    ~LevelDisplay() override;

    Property<int> rangeMapping{this, 0};
    Property<float> rangeMaximum{this, 1.0f};
    Property<float> rangeMinimum{this, -1.0f};
    // 1: vertical, higher values upward; otherwise horizontal, higher values to the right.
    Property<int> orientation{this, 1};
    Property<float> scale{this, 4.0f};
    Property<int> origin{this, 0};
    std::function<float(float)> fromDisplay, toDisplay;

    float valueToPixel(float value) const;
    float pixelToValue(float pixel) const;
    bool isVertical() const { return orientation == 1; }

    void propertyChanged(const void* property) override;
    void animate() override;
    // The animator let go (it may be going before the control tree): never call it again.
    void release() override { animator = nullptr; }
    virtual void updateMeterGeometry() {}

protected:
    gui::Animator* animator;
};

class LevelMeterDisplay : public LevelDisplay {
public:
    class Style : public gui::Component {
    public:
        explicit Style(gui::UserInterface& ui);
        ~Style() override;
        gui::Gradient backgroundGradient, unlitGradient;
        std::unique_ptr<gui::Bitmap> segmentImage;
        gui::Gradient litGradient;
        std::unique_ptr<gui::Bitmap> capImage;
    };

    LevelMeterDisplay(Style* style, gui::Animator* animator);
    // Without a style: the caller draws the lit meter into getLitBitmap() and the control takes
    // its size.
    LevelMeterDisplay(gui::UserInterface& ui, gui::Animator* animator);
    ~LevelMeterDisplay() override;

    Property<int> segmentSize{this, 1};
    Property<bool> clipAtOrigin{nullptr, false};

    void setSources(dsp::LevelSource* first, dsp::LevelSource* second) {
        sources[0] = first;
        sources[1] = second;
    }
    float getLevelHigh() const { return levelHigh; }
    float getLevelLow() const { return levelLow; }
    int snapToSegment(float value) const;
    gui::Bitmap& getLitBitmap() { return *litBitmap; }
    gui::Bitmap& getBackground() { return *background; }

    void updateMeterGeometry() override;
    void propertyChanged(const void* property) override;
    void paint(gui::Canvas& canvas) override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onResized() override;

private:
    void litBitmapChanged(NotifyEvent::Argument);
    void drawBar(gui::Canvas& canvas, dsp::LevelSource* source, int offset, int thickness);
    void rebuildBitmaps();
    void renderSegments(gui::Bitmap& target, const gui::Rect& rect, gui::Gradient& gradient, float start);

    std::unique_ptr<gui::Bitmap> background;
    std::unique_ptr<gui::Bitmap> litBitmap;
    float levelHigh = 0;
    float levelLow = 0;
    dsp::LevelSource* sources[2] = {nullptr, nullptr};
    Style* style;
};

class LevelPeakLabel : public gui::Label, public gui::AnimatedObject {
public:
    LevelPeakLabel(gui::UserInterface& ui, gui::Animator* animator);
    ~LevelPeakLabel() override;

    Property<gui::Color> overColor{this, gui::Color(255, 0, 0, 255)};
    Property<gui::Color> normalColor{this, gui::Color(255, 255, 255, 255)};
    dsp::LevelSource* source = nullptr;

    void updateText();
    void propertyChanged(const void* property) override;
    void animate() override { updateText(); }
    void release() override { animator = nullptr; }
    void onClick() override;

private:
    gui::Animator* animator;
};

// The peak label's text for a level in dB and whether it is over 0 dB.
std::string formatPeakLevel(float level, bool* over);

} // namespace window
