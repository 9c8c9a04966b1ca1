/*
 * Builds a row of up to eight knobs for the model's first parameters and binds each knob to its
 * parameter. The constructor loads a single style that the knobs share, so the destructor has to
 * unbind and delete them while that style still exists.
 */
#include "window/editors/GenericEditorWindow.h"

#include <algorithm>

#include "framework/PluginParameter.h"
#include "gui/RootControl.h"

GenericEditorWindow::GenericEditorWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                         InterfaceListener* listener)
    : GenericPluginInterface(userInterface, model, listener, std::string())
{
    knobStyle = std::make_unique<gui::Knob::Style>(getUserInterface());
    knobStyle->loadImages("KnobOuterBackNormal.png", "KnobOuterOverlayNormal.png", "KnobOuterBackActive.png",
                          "KnobOuterOverlayActive.png", "KnobOuterOverlayRotate.png", "KnobOuterOverlayDown.png");
    const int count = std::min(kMaximumKnobs, int(model->getParameterCount()));
    for (int i = 0; i < count; ++i) {
        AbstractPluginParameter* p = model->getParameter(i);
        // A null parameter leaves no gap in the row: with 0 and 2 present and 1 null, their knobs
        // sit at x 24 and 96. The limit counts parameter indices, so no later parameter fills the
        // place.
        if (!p)
            continue;
        const gui::Point at = getKnobPosition(knobCount++);
        gui::Knob* knob = layoutBuilder.createKnob(at.x, at.y, *knobStyle);
        attachControl(p, knob);
        knobs.push_back(knob);
    }
}

GenericEditorWindow::~GenericEditorWindow()
{
    // No notice may reach the knobs, and no drawing, once their style goes.
    detachFromModel();
    gui::RootControl* root = getUserInterface().getRootControl();
    if (!root)
        return;
    gui::RootControl::MessageScope lock(*root);
    for (gui::Knob* knob : knobs) {
        if (AbstractPluginParameter* p = getModel()->getParameter(knob->parameterIndex.get()))
            attachControl(p, nullptr);
        delete knob;
    }
    knobs.clear();
}

int32_t GenericEditorWindow::getKnobParameter(int k) const
{
    // After a skipped parameter, k and the parameter index differ; outside the row the result is
    // -1.
    return k >= 0 && k < int(knobs.size()) ? knobs[size_t(k)]->parameterIndex.get() : -1;
}
