// The band panel's gain and Q knobs: with the Gain-Q interaction setting on, turning one of them
// moves the other parameter of every selected Bell band by the interaction rules.
#pragma once

#include <cstdint>

#include "gui/Knob.h"

namespace framework { class AbstractPluginParameter; }
namespace window { class GenericPluginInterface; }
namespace equaliser { class OrvellaPlugin; }

namespace editor {

class EQController;

class GainQKnob : public gui::Knob {
public:
    enum Kind : int { GainKnob = 0, QKnob = 1 };

    // Placed by the window's layout builder at (x, 381) and
    // registered with the window.
    GainQKnob(EQController& display, window::GenericPluginInterface& window, int x, gui::Knob::Style& style, int kind);

    int changeValue(int phase, int delta) override;
    // The plain value of the bound parameter at the knob's current value.
    float ownValue() const;

    EQController* display;
    float startValues[24] = {};
    equaliser::OrvellaPlugin* model;
    int kind;
    float ownStartValue = 0.0f;

private:
    window::GenericPluginInterface& window;
    bool interactionOn() const;
};

} // namespace editor
