// The A/B compare button: its caption "A/B" shows the current compare slot's letter at the
// caption's full opacity and the other letter faded.
#pragma once

#include <memory>

#include "gui/Button.h"

namespace gui {
class Text;
}

namespace window {

class ABButton : public gui::Button {
public:
    static constexpr int kOtherSlotAlpha = 90;

    ABButton(gui::UserInterface& ui, gui::Button::Style* style = nullptr);
    ~ABButton() override;

    // The compare slot the caption marks (0 A, 1 B).
    Property<int> shownSlot{this, 0};

    void propertyChanged(const void* property) override;
    void paintCaption(gui::Canvas& canvas, gui::Point point) override;

    // The two parts as last drawn (for the slot shown: "A/" and "B", or "A" and "/B").
    gui::Text& getFirstPart() { return *firstPart; }
    gui::Text& getSecondPart() { return *secondPart; }

private:
    std::unique_ptr<gui::Text> firstPart;
    std::unique_ptr<gui::Text> secondPart;
};

} // namespace window
