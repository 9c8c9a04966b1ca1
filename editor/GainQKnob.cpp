/*
 * Turns one knob movement into edits of the opposite parameter on each selected Bell band.
 * changeValue() lets the base knob act first, then walks the display's bands. Phase 0 records this
 * knob's own value and each band's other value; phase 1 computes new values from those records, so
 * a drag is measured from its start and rounding does not build up from step to step.
 */
#include "editor/GainQKnob.h"

#include "editor/EQController.h"
#include "editor/GainQInteraction.h"
#include "equaliser/OrvellaPlugin.h"
#include "window/GenericPluginInterface.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

GainQKnob::GainQKnob(EQController& display, GenericPluginInterface& window, int x, gui::Knob::Style& style, int kind)
    : gui::Knob(window.getUserInterface(), style), display(&display),
      model(dynamic_cast<OrvellaPlugin*>(window.getModel())), kind(kind), window(window) {
    window.layoutBuilder.place(this, x, 381);
    animator = window.getAnimator();
    window.registerControl(this);
}

bool GainQKnob::interactionOn() const {
    auto* settings = model ? dynamic_cast<OrvellaSettings*>(model->getSettings()) : nullptr;
    return settings && settings->gainQInteraction;
}

float GainQKnob::ownValue() const {
    AbstractPluginParameter* p = model ? model->getParameter(parameterIndex) : nullptr;
    if (!p) return 0.0f;
    const int lo = minimum, hi = maximum;
    // An empty range counts as position 0, which avoids a division by zero.
    float position = hi > lo ? float(value - lo) / float(hi - lo) : 0.0f;
    if (toNormalized) position = toNormalized(position);
    return p->fromNormalized(position);
}

int GainQKnob::changeValue(int phase, int delta) {
    const int result = gui::Knob::changeValue(phase, delta);
    if (!interactionOn() || absoluteChange || !display) return result;
    std::vector<int> bands;
    display->getSortedBands(bands);
    if (bands.empty() || display->selectedBand < 0) return result;
    if (phase == 0) ownStartValue = ownValue();
    const int other = kind == GainKnob ? EQController::Q : EQController::Gain;
    for (int b : bands) {
        EQController::Curve& c = display->curve(b);
        // Bands of another shape, or without the other parameter, are left alone and get no edit
        // notice.
        if (!c.selected || c.shapeKind() != AnalogFilterPrototype::Bell || !c.parameters[other]) continue;
        AbstractPluginParameter* p = c.parameters[other];
        float v;
        if (phase == 1) {
            v = kind == GainKnob ? interactionQForGain(startValues[b], ownStartValue, ownValue())
                                 : interactionGainForQ(startValues[b], ownStartValue, ownValue());
        } else {
            // Outside phase 1 nothing moves: the current value is sent and kept as the next start.
            v = p->getValue();
            startValues[b] = v;
        }
        window.notifyParameterEdit(phase, p->getIndex(), v);
    }
    return result;
}

} // namespace editor
