// The rules of the floating band panel that do not depend on controls: which controls the selected
// bands can use, and where the panel stands.
#pragma once
#include <cstdint>
#include <vector>

namespace editor {

namespace bandpanel {

// One selected band as the panel reads it: shape number (the filter kind, not the item), slope
// index, placement and state values.
struct SelectedBand {
    int index = 0;
    int shapeKind = 7;
    int slope = 1;
    int placement = 2;
    int state = 1;
};

struct ControlUse {
    bool gainUsable = false;
    bool qUsable = false;
    bool anyEnabled = false;
    bool anyBell = false;
    // Only Bell, Band Pass and Notch bands: the slope menu offers only their slopes.
    bool allBellLike = true;
    bool samePlacement = true;
    // The first selected band in frequency order, or -1.
    int first = -1;
};

// bands: the selected bands in ascending frequency; referencePlacement: the focused band's
// placement (2 without a focused band).
ControlUse evaluate(const std::vector<SelectedBand>& bands, int referencePlacement);

// Left edge of a panel of width w centred on centre, kept 4 px inside an area of width area.
int panelX(int centre, int w, int area);

} // namespace bandpanel

} // namespace editor
