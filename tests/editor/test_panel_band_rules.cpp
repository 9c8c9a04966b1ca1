// Rules of the band panel: the gain knob's turn, which controls a selection can use, and the
// panel's place between the window's edges.
#include "editor/BandPanelRules.h"
#include "editor/KnobMapping.h"

#include <gtest/gtest.h>

#include "dsp/AnalogFilterPrototype.h"

using namespace dsp;
using namespace editor;

namespace {

using bandpanel::SelectedBand;
using Shape = AnalogFilterPrototype::Shape;

// Each row is a value and its knob position, and the table is point-symmetric about 0.5. The curve
// flattens towards the centre: from 0 to 0.1 the knob position moves by 0.15, from 0.4 to 0.5 only
// by 1/30, since 0.5 - 7/15 = 1/30.
TEST(BandPanelRules, GainKnobTurnBothWays) {
    const float table[][2] = {{0.0f, 0.0f},         {0.1f, 0.15f}, {0.2f, 0.3f},         {0.3f, 0.4f},
                              {0.4f, 7.0f / 15.0f}, {0.5f, 0.5f},  {0.6f, 8.0f / 15.0f}, {0.7f, 0.6f},
                              {0.8f, 0.7f},         {0.9f, 0.85f}, {1.0f, 1.0f}};
    for (const auto& row : table) {
        // Running each row in both directions holds the two functions to being inverses of each
        // other, so a change to one needs the matching change in the other.
        EXPECT_NEAR(centreWeightedToKnob(row[0]), row[1], 1e-6f) << row[0];
        EXPECT_NEAR(centreWeightedFromKnob(row[1]), row[0], 1e-6f) << row[1];
    }
    // Outside the range: the ends.
    EXPECT_EQ(centreWeightedToKnob(-0.5f), 0.0f);
    EXPECT_EQ(centreWeightedToKnob(1.5f), 1.0f);
    EXPECT_EQ(centreWeightedFromKnob(2.0f), 1.0f);
}

// The cases fill this struct by position. The six expected results are all bool, so two swapped
// entries still compile and would only show up as a failed check.
struct UseCase {
    const char* what;
    std::vector<SelectedBand> bands;
    int reference;
    bool gain, q, enabled, bell, bellLike, samePlacement;
};

// The defaults give an enabled band with placement 2, so a case spells out only what differs: a
// state of 0 for the disabled bands, a placement of 0 for the left one.
SelectedBand band(int index, int kind, int slope, int placement = 2, int state = 1) {
    return {index, kind, slope, placement, state};
}

// Gain and Q count as usable as soon as one selected band can use them: adding a bell to two 6 dB
// cuts turns both on. allBellLike and samePlacement must hold for the whole selection, which makes
// them true for an empty one.
TEST(BandPanelRules, WhatASelectionCanUse) {
    const UseCase cases[] = {
        {"cuts at 6 dB/oct", {band(0, Shape::LowCut, 0), band(1, Shape::HighCut, 0)}, 2, false, false, true, false,
         false, true},
        {"cuts and a bell",
         {band(0, Shape::LowCut, 0), band(2, Shape::Bell, 1), band(1, Shape::HighCut, 0)},
         2, true, true, true, true, false, true},
        {"bell, notch and band pass", {band(0, Shape::Bell, 1), band(1, Shape::Notch, 1), band(2, Shape::BandPass, 3)},
         2, true, true, true, true, true, true},
        {"notch alone", {band(5, Shape::Notch, 1)}, 2, false, true, true, false, true, true},
        {"shelf at 6 dB/oct", {band(0, Shape::LowShelf, 0)}, 2, true, false, true, false, false, true},
        {"a 12 dB cut", {band(0, Shape::HighCut, 1)}, 2, false, true, true, false, false, true},
        {"all disabled", {band(0, Shape::Bell, 1, 2, 0), band(1, Shape::Bell, 1, 2, 0)}, 2, true, true, false, true,
         true, true},
        {"left and stereo", {band(0, Shape::Bell, 1, 0), band(1, Shape::Bell, 1, 2)}, 0, true, true, true, true, true,
         false},
        {"nothing selected", {}, 2, false, false, false, false, true, true},
    };
    for (const UseCase& c : cases) {
        const bandpanel::ControlUse u = bandpanel::evaluate(c.bands, c.reference);
        EXPECT_EQ(u.gainUsable, c.gain) << c.what;
        EXPECT_EQ(u.qUsable, c.q) << c.what;
        EXPECT_EQ(u.anyEnabled, c.enabled) << c.what;
        EXPECT_EQ(u.anyBell, c.bell) << c.what;
        EXPECT_EQ(u.allBellLike, c.bellLike) << c.what;
        EXPECT_EQ(u.samePlacement, c.samePlacement) << c.what;
        // The expected value is the front band's own index, not its position in the list: the lone
        // notch gives 5. The empty check comes first because front() on an empty vector is
        // undefined.
        EXPECT_EQ(u.first, c.bands.empty() ? -1 : c.bands.front().index) << c.what;
    }
}

// The first argument is the wanted centre: 425 - 481 / 2 = 185 in whole pixels. A centre of 100
// would give -140 and is held at 4; a centre of 800 would give 560 and is held at 365.
TEST(BandPanelRules, PanelKeepsFourPixelsFromTheEdges) {
    // 481 px wide in an 850 px area.
    EXPECT_EQ(bandpanel::panelX(425, 481, 850), 185);
    EXPECT_EQ(bandpanel::panelX(100, 481, 850), 4);
    EXPECT_EQ(bandpanel::panelX(800, 481, 850), 850 - 481 - 4);
    // The meter's 28 px taken off the area.
    EXPECT_EQ(bandpanel::panelX(800, 481, 822), 822 - 481 - 4);
}

} // namespace
