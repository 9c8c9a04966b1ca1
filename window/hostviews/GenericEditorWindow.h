// The window of a plug-in without a window of its own: a plain background, a row of knobs for
// the first parameters, bound as every window binds its controls, and a grip in the lower right
// corner that resizes a resizable window through the host.
#pragma once

#include <memory>
#include <vector>

#include "gui/Knob.h"
#include "window/GenericPluginInterface.h"

namespace window {

class GenericEditorWindow : public GenericPluginInterface {
public:
    static constexpr int kMaximumKnobs = 8;
    static constexpr int kMargin = 24;
    static constexpr int kSpacing = 72;
    static constexpr int kGripSize = 16;

    // Takes ownership of the user interface.
    GenericEditorWindow(gui::UserInterface* userInterface, framework::GenericPlugin* model, InterfaceListener* listener);
    ~GenericEditorWindow() override;

    int getKnobCount() const { return knobCount; }
    // The knob's top-left corner in root coordinates.
    static gui::Point getKnobPosition(int k) { return {kMargin + k * kSpacing, kMargin}; }
    // The parameter of knob k.
    int32_t getKnobParameter(int k) const;

    // The model takes the size (within its limits) and the window asks the host for it.
    void resizeTo(int width, int height);
    // Keeps the grip in the corner.
    void placeGrip();

private:
    void onRootResized(NotifyEvent::Argument);

    std::unique_ptr<gui::Knob::Style> knobStyle;
    std::vector<gui::Knob*> knobs;
    gui::Control* grip = nullptr;
    int knobCount = 0;
};

} // namespace window
