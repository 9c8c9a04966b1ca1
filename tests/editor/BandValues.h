// Writes the seven values of one band as a preset load would (the state last).
#pragma once

#include <cmath>

#include "equaliser/EQParameterSet.h"

namespace editortest {

// shapeItem: index of "Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf".
inline void setBandValues(equaliser::EQParameterSet& s, int shapeItem, float hz, float gainDb, float filterQ = 1.0f,
                          int slope = 1, int placement = 2, int state = 1) {
    s.frequency.setValue(std::log2(hz), 0);
    s.gain.setValue(gainDb, 0);
    s.q.setValue(equaliser::qToKnob(filterQ), 0);
    s.shape.setValue(float(shapeItem), 0);
    s.slope.setValue(float(slope), 0);
    s.stereoPlacement.setValue(float(placement), 0);
    s.state.setValue(float(state), 0);
}

} // namespace editortest
