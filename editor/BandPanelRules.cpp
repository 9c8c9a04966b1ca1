/*
 * Sums up the selected bands as flags in one pass and clamps the panel's left edge, with no state
 * kept between calls.
 */
#include "editor/BandPanelRules.h"

#include <algorithm>
#include <cmath>

#include "dsp/AnalogFilterPrototype.h"

using namespace dsp;

namespace editor {

namespace bandpanel {

// An empty list returns the defaults: no control usable, first at -1, allBellLike and
// samePlacement true.
ControlUse evaluate(const std::vector<SelectedBand>& bands, int referencePlacement) {
    ControlUse u;
    for (const SelectedBand& b : bands) {
        if (u.first < 0) u.first = b.index;
        if (!AnalogFilterPrototype::isBandShape(b.shapeKind)) {
            u.allBellLike = false;
            if (b.slope > 0) u.qUsable = true;
        } else if (u.allBellLike || b.slope > 0) {
            u.qUsable = true;
        }
        if (AnalogFilterPrototype::isGainShape(b.shapeKind)) u.gainUsable = true;
        if (b.placement != referencePlacement) u.samePlacement = false;
        if (b.state == 1) u.anyEnabled = true;
        if (b.shapeKind == AnalogFilterPrototype::Bell) u.anyBell = true;
    }
    return u;
}

// With w 300 and area 600, centre 100 gives -50 and so 4, while centre 500 gives 350 and so 296.
int panelX(int centre, int w, int area) {
    const int x = centre - w / 2;
    if (x < 4) return 4;
    return std::min(x, area - w - 4);
}

} // namespace bandpanel

} // namespace editor
