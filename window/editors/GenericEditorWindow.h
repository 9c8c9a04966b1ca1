// The window of a plug-in without a window of its own: a plain background and a row of knobs
// for the first parameters, bound as every window binds its controls.
#pragma once

#include <memory>
#include <vector>

#include "gui/Knob.h"
#include "window/GenericPluginInterface.h"

class GenericEditorWindow : public GenericPluginInterface {
public:
    static constexpr int kMaximumKnobs = 8;
    static constexpr int kMargin = 24;
    static constexpr int kSpacing = 72;

    // Takes ownership of the user interface.
    GenericEditorWindow(gui::UserInterface* userInterface, GenericPlugin* model, InterfaceListener* listener);
    ~GenericEditorWindow() override;

    int getKnobCount() const { return knobCount; }
    // The knob's top-left corner in root coordinates.
    gui::Point getKnobPosition(int k) const { return {kMargin + k * kSpacing, kMargin}; }
    // The parameter of knob k.
    int32_t getKnobParameter(int k) const;

private:
    std::unique_ptr<gui::Knob::Style> knobStyle;
    std::vector<gui::Knob*> knobs;
    int knobCount = 0;
};
