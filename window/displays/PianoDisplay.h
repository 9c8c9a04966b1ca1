// Piano keys laid along a frequency axis, each key at its note's frequency (note 69 = 440 Hz).
#pragma once
#include "window/displays/FrequencyDisplay.h"

#include <memory>

namespace gui {
class Bitmap;
}

namespace window {

// The keyboard picture is cached: a property that affects it must be handled in propertyChanged,
// or the old picture stays on screen.
class PianoDisplay : public FrequencyDisplay {
public:
    explicit PianoDisplay(gui::UserInterface& ui);
    ~PianoDisplay() override;

    Property<gui::Color> blackKeyColor{this, gui::Color(0, 0, 0, 255)};
    // Share of the control's height: 0.6 of 50 pixels gives black keys 30 long.
    Property<float> blackKeyLength{this, 0.6f};
    Property<gui::Color> separatorColor{this, gui::Color(0, 0, 0, 255)};
    // These two notes set only the lighter band; keys outside them are still drawn.
    Property<int> lowestNote{this, 21};
    Property<int> highestNote{this, 108};
    Property<gui::Color> whiteKeyColor{this, gui::Color(255, 255, 255, 255)};

    // Valid only after updateKeyMetrics has run for the current size and axis.
    gui::Rect getKeyRect(int note) const;
    static float keyOffsetInOctave(int k);
    static bool isWhiteKey(int note);
    float noteToX(float note) const;
    void updateKeyMetrics();
    void renderKeyboard();
    // Fills bitmap as the mask the keyboard is drawn through; here fully opaque.
    virtual void renderMask(gui::Bitmap* bitmap);

    // Notes at the ends of the axis, usually fractional.
    float getLeftNote() const { return leftNote; }
    float getRightNote() const { return rightNote; }
    float getOctaveWidth() const { return octaveWidth; }
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getSemitoneWidth() const { return semitoneWidth; }
    gui::Bitmap& getKeyboard() { return *keyboard; }

    void propertyChanged(const void* property) override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;

private:
    // The metrics are written only by updateKeyMetrics; octaveWidth is the base of both key
    // widths.
    float semitoneWidth = 0;
    std::unique_ptr<gui::Bitmap> keyboard;
    std::unique_ptr<gui::Bitmap> mask;
    float rightNote = 0;
    float leftNote = 0;
    float octaveWidth = 0;
    float whiteKeyWidth = 0;
};

} // namespace window
