// The piecewise-linear knob travel of the gain and pan knobs: the middle of the range gets more of
// the knob's turn than the ends.
#pragma once

namespace editor {

// Linear fraction of the range -> knob position, and back.
float centreWeightedToKnob(float fraction);
float centreWeightedFromKnob(float position);

} // namespace editor
