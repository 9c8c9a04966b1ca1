// The control tree at the interface sizes: positions and sizes in root coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "editor/OrvellaPanels.h"
#include "gui/ControlBar.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/Light.h"
#include "gui/MultiLabel.h"
#include "gui/SelectButton.h"
#include "gui/Shape.h"
#include "gui/ToggleButton.h"
#include "tests/editor/EditorFixture.h"
#include "window/displays/FrequencyGainDisplay.h"
#include "window/displays/PianoDisplay.h"

using namespace editor;

namespace {

using editortest::EditorFixture;

// One control's name and rectangle, the unit the tables are written in. The defaulted comparison
// covers the name as well as the four numbers, so an entry standing in the wrong row counts as a
// difference even if its rectangle happens to match.
struct Placed {
    std::string name;
    int x, y, w, h;
    bool operator==(const Placed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Placed& p)
{
    return os << p.name << " (" << p.x << ", " << p.y << ") " << p.w << " x " << p.h;
}

// Takes the offset from the root and not from getPosition(), which is relative to the parent, so
// that controls nested in bars and panels can be compared with those that lie directly in the
// window.
Placed place(const std::string& name, const gui::Control* c)
{
    const gui::Point o = c->getRootOffset();
    return {name, o.x, o.y, c->getWidth(), c->getHeight()};
}

// The named controls of the window, in a fixed order.
std::vector<std::pair<std::string, gui::Control*>> namedControls(OrvellaInterface& w)
{
    // The order here is the order of k850x524 and k1200x740, since differences() pairs entries by
    // index. A control added in the middle needs a row at the same place in both tables, or every
    // later row is reported as well. The pointers are dereferenced without a check, so each must
    // be set once the window is open.
    return {{"eqDisplay", w.eqDisplay},
            {"levelMeter", w.levelMeter},
            {"peakLabel", w.peakLabel},
            {"pianoDisplay", w.pianoDisplay},
            {"pianoRollButton", w.pianoRollButton},
            {"bandPanel", w.bandPanel},
            {"bottomBarImage", w.bottomBarImage},
            {"bottomBarRightEnd", w.bottomBarRightEnd},
            {"bottomControlBar", w.bottomControlBar},
            {"midiLearnButton", w.midiLearnButton},
            {"midiMenuButton", w.midiMenuButton},
            {"processingModeButton", w.processingModeButton},
            {"channelModeLabel", w.channelModeLabel},
            {"channelModeButton", w.channelModeButton},
            {"analyzerLabel", w.analyzerLabel},
            {"analyzerButton", w.analyzerButton},
            {"analyzerStrip", w.analyzerStrip},
            {"outputButton", w.outputButton},
            {"interfaceSizeButton", w.interfaceSizeButton},
            {"logoBar", w.logoBar},
            {"topControlBar", w.topControlBar},
            {"undoButton", w.undoButton},
            {"redoButton", w.redoButton},
            {"compareButton", w.compareButton},
            {"copyButton", w.copyButton},
            {"previousPresetButton", w.previousPresetButton},
            {"presetsButton", w.presetsButton},
            {"nextPresetButton", w.nextPresetButton},
            {"helpButton", w.helpButton},
            {"fullScreenButton", w.fullScreenButton},
            {"analyzerPanel", w.analyzerPanel},
            {"preButton", w.spectrumButtons[0]},
            {"postButton", w.spectrumButtons[1]},
            {"sideChainButton", w.spectrumButtons[2]},
            {"rangeButton", w.analyzerSettingButtons[0]},
            {"tiltButton", w.analyzerSettingButtons[3]},
            {"rangeLabel", w.analyzerSettingLabels[0]},
            {"freezeButton", w.freezeButton},
            {"spectrumGrabButton", w.spectrumGrabButton},
            {"eqMatchButton", w.eqMatchButton},
            {"displayRangeButton", w.displayRangeButton},
            {"outputPanel", w.outputPanel},
            {"outputLevelKnob", w.outputLevelKnob},
            {"outputPanKnob", w.outputPanKnob},
            {"monoLevelKnob", w.monoLevelKnob},
            {"gainScaleButton", w.gainScaleButton},
            {"bypassButton", w.outputToggles[0]},
            {"meterButton", w.outputToggles[3]}};
}

std::vector<Placed> tree(OrvellaInterface& w)
{
    std::vector<Placed> out;
    for (auto& [name, c] : namedControls(w))
        out.push_back(place(name, c));
    return out;
}

// The entries that differ from the table, so a failure names the controls.
std::vector<std::string> differences(const std::vector<Placed>& actual, const std::vector<Placed>& expected)
{
    std::vector<std::string> out;
    // Runs to the longer of the two lists, so a row missing from either side is reported too, with
    // that side of the message left blank.
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        std::ostringstream os;
        // The two size checks must come first: they keep the comparison from reading past the end
        // of the shorter list.
        if (i >= actual.size() || i >= expected.size() || !(actual[i] == expected[i])) {
            if (i < actual.size()) os << actual[i];
            os << " instead of ";
            if (i < expected.size()) os << expected[i];
            out.push_back(os.str());
        }
    }
    return out;
}

// Panels keep the design's inner offsets: the analyser panel's buttons sit 17 px right of its
// left edge and 23 px below its top (514 - 497, 361 - 338), and so on; the popups stand on the
// bottom bar, their last rows above it.
const std::vector<Placed> k850x524 = {
    {"eqDisplay", 0, 0, 822, 524}, {"levelMeter", 826, 34, 24, 490},
    {"peakLabel", 826, 33, 24, 18}, {"pianoDisplay", 0, 474, 822, 50},
    {"pianoRollButton", 0, 481, 18, 18}, {"bandPanel", 169, 341, 481, 153},
    {"bottomBarImage", 0, 497, 850, 27}, {"bottomBarRightEnd", 788, 497, 62, 27},
    {"bottomControlBar", 0, 498, 848, 26}, {"midiLearnButton", 13, 501, 72, 20},
    {"midiMenuButton", 85, 501, 20, 20}, {"processingModeButton", 158, 501, 140, 20},
    {"channelModeLabel", 353, 501, 74, 20}, {"channelModeButton", 427, 501, 70, 20},
    {"analyzerLabel", 550, 499, 48, 24}, {"analyzerButton", 598, 499, 86, 24},
    {"analyzerStrip", 600, 500, 82, 2}, {"outputButton", 737, 499, 87, 24},
    {"interfaceSizeButton", 828, 501, 20, 20}, {"logoBar", 0, 0, 850, 38},
    {"topControlBar", 300, 9, 546, 20}, {"undoButton", 306, 9, 28, 20},
    {"redoButton", 334, 9, 28, 20}, {"compareButton", 384, 9, 28, 20},
    {"copyButton", 412, 9, 34, 20}, {"previousPresetButton", 472, 9, 26, 20},
    {"presetsButton", 498, 9, 206, 20}, {"nextPresetButton", 704, 9, 26, 20},
    {"helpButton", 757, 9, 57, 20}, {"fullScreenButton", 824, 9, 22, 20},
    {"analyzerPanel", 546, 312, 190, 190}, {"preButton", 563, 335, 48, 22},
    {"postButton", 617, 335, 49, 22}, {"sideChainButton", 672, 335, 48, 22},
    {"rangeButton", 629, 365, 90, 20}, {"tiltButton", 629, 434, 90, 20},
    {"rangeLabel", 563, 365, 66, 20}, {"freezeButton", 563, 467, 34, 22},
    {"spectrumGrabButton", 603, 467, 34, 22}, {"eqMatchButton", 643, 467, 76, 22},
    {"displayRangeButton", 758, 39, 47, 22}, {"outputPanel", 720, 360, 121, 142},
    {"outputLevelKnob", 738, 388, 58, 58}, {"outputPanKnob", 748, 398, 38, 38},
    {"monoLevelKnob", 738, 388, 58, 58}, {"gainScaleButton", 733, 454, 84, 16},
    {"bypassButton", 729, 472, 22, 20}, {"meterButton", 792, 472, 22, 20}};

// Measures the window as the fixture opens it, without a reopen, so it also pins the size the
// fixture starts with.
TEST_F(EditorFixture, ControlTreeAtTheDesignSize)
{
    EXPECT_EQ(differences(tree(win()), k850x524), std::vector<std::string>{});
}

// The same rows as k850x524 in the same order. Some distances carry over: the meter keeps its 24
// px at the right edge (1200 - 24 = 1176), the bar image its 27 px at the bottom (740 - 27 = 713),
// and the top bar shifts by half the added width (300 + 350 / 2 = 475). The popups follow their
// buttons: analyzerPanel starts 52 px left of analyzerButton in both tables (598 - 546 and 792 -
// 740), and outputPanel 17 px left of outputButton.
const std::vector<Placed> k1200x740 = {
    {"eqDisplay", 0, 0, 1172, 740}, {"levelMeter", 1176, 34, 24, 706},
    {"peakLabel", 1176, 33, 24, 18}, {"pianoDisplay", 0, 683, 1172, 57},
    {"pianoRollButton", 0, 697, 18, 18}, {"bandPanel", 169, 544, 481, 153},
    {"bottomBarImage", 0, 713, 1200, 27}, {"bottomBarRightEnd", 1138, 713, 62, 27},
    {"bottomControlBar", 167, 714, 864, 26}, {"midiLearnButton", 180, 717, 72, 20},
    {"midiMenuButton", 252, 717, 20, 20}, {"processingModeButton", 334, 717, 140, 20},
    {"channelModeLabel", 538, 717, 74, 20}, {"channelModeButton", 612, 717, 70, 20},
    {"analyzerLabel", 744, 715, 48, 24}, {"analyzerButton", 792, 715, 86, 24},
    {"analyzerStrip", 794, 716, 82, 2}, {"outputButton", 940, 715, 87, 24},
    {"interfaceSizeButton", 1178, 718, 20, 20}, {"logoBar", 0, 0, 1200, 38},
    {"topControlBar", 475, 9, 546, 20}, {"undoButton", 482, 9, 28, 20},
    {"redoButton", 510, 9, 28, 20}, {"compareButton", 561, 9, 28, 20},
    {"copyButton", 589, 9, 34, 20}, {"previousPresetButton", 650, 9, 27, 20},
    {"presetsButton", 677, 9, 217, 20}, {"nextPresetButton", 894, 9, 28, 20},
    {"helpButton", 951, 9, 59, 20}, {"fullScreenButton", 1176, 9, 22, 20},
    {"analyzerPanel", 740, 528, 190, 190}, {"preButton", 757, 551, 48, 22},
    {"postButton", 811, 551, 49, 22}, {"sideChainButton", 866, 551, 48, 22},
    {"rangeButton", 823, 581, 90, 20}, {"tiltButton", 823, 650, 90, 20},
    {"rangeLabel", 757, 581, 66, 20}, {"freezeButton", 757, 683, 34, 22},
    {"spectrumGrabButton", 797, 683, 34, 22}, {"eqMatchButton", 837, 683, 76, 22},
    {"displayRangeButton", 1108, 39, 47, 22}, {"outputPanel", 923, 576, 121, 142},
    {"outputLevelKnob", 941, 604, 58, 58}, {"outputPanKnob", 951, 614, 38, 38},
    {"monoLevelKnob", 941, 604, 58, 58}, {"gainScaleButton", 936, 670, 84, 16},
    {"bypassButton", 932, 688, 22, 20}, {"meterButton", 995, 688, 22, 20}};

TEST_F(EditorFixture, ControlTreeAtExtraLarge)
{
    reopen(1200, 740);
    EXPECT_EQ(differences(tree(win()), k1200x740), std::vector<std::string>{});
}

// A window resized by its host lays out as one opened at the new size, and back.
TEST_F(EditorFixture, ResizedWindowEqualsOneOpenedAtTheSize)
{
    // Resizes the root of the open window in place of a reopen. The way back to the first size
    // shows that no position depends on the sizes the window went through before.
    ui->root->setSize(1200, 740);
    EXPECT_EQ(differences(tree(win()), k1200x740), std::vector<std::string>{});
    ui->root->setSize(850, 524);
    EXPECT_EQ(differences(tree(win()), k850x524), std::vector<std::string>{});
}

// Visible siblings whose rectangles cross.
std::vector<std::string> overlaps(gui::Control& parent)
{
    // Compares each pair of children once and names it by the two indices in getChildren().
    // Positions relative to the parent are enough here, because siblings share that parent.
    std::vector<std::string> out;
    const auto& children = parent.getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        for (size_t j = i + 1; j < children.size(); ++j) {
            gui::Control* a = children[i];
            gui::Control* b = children[j];
            // Hidden controls are left out, so alternatives may share a place as long as only one
            // of them is shown.
            if (!a->visible || !b->visible)
                continue;
            const gui::Rect& p = a->getPosition();
            const gui::Rect& q = b->getPosition();
            // The strict comparisons let neighbours touch: midiLearnButton ends at 13 + 72 = 85,
            // where midiMenuButton begins, and that is no overlap. The width checks drop collapsed
            // controls, since a rectangle of zero width lying within another would otherwise pass
            // the first four comparisons.
            if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom &&
                p.right > p.left && q.right > q.left)
                out.push_back(std::to_string(i) + " x " + std::to_string(j));
        }
    return out;
}

// Touching the far edges is allowed: at 850 px the level meter ends at 826 + 24 = 850 and still
// counts as inside.
bool inside(const gui::Control& c, int width, int height)
{
    const gui::Point o = c.getRootOffset();
    return o.x >= 0 && o.y >= 0 && o.x + c.getWidth() <= width && o.y + c.getHeight() <= height;
}

TEST_F(EditorFixture, EverySizeOfTheSizeMenuLaysOutWithoutOverlap)
{
    const int sizes[][2] = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    for (const auto& s : sizes)
        for (int mode : {0, 2}) {
            reopen(s[0], s[1]);
            SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]) + " mode " + std::to_string(mode));
            // Set after the reopen, so the open window has to rearrange its bottom row; the drain
            // lets it do so before anything is measured.
            parameter(model.globals.processingMode.getIndex())->setValue(float(mode), 0);
            ui->drain();
            OrvellaInterface& w = win();
            EXPECT_EQ(overlaps(*w.topControlBar), std::vector<std::string>{});
            EXPECT_EQ(overlaps(*w.bottomControlBar), std::vector<std::string>{});
            for (auto& [name, c] : namedControls(w))
                if (c->visible && c != w.bottomBarRightEnd) {
                    EXPECT_TRUE(inside(*c, s[0], s[1])) << name;
                }
            // The rows fit their bars, the bars do not meet, the panels stay above the bottom bar.
            for (gui::ControlBar* bar : {w.topControlBar, w.bottomControlBar})
                for (gui::Control* c : bar->getChildren())
                    if (c->visible) {
                        // A child's position is relative to its bar, so its right edge is compared
                        // with the bar's width and not with the bar's place in the window.
                        EXPECT_LE(c->getPosition().right, bar->getWidth());
                    }
            const int barTop = w.bottomControlBar->getPosition().top;
            EXPECT_LE(w.topControlBar->getPosition().bottom, w.displayRangeButton->getPosition().top);
            EXPECT_LE(w.bandPanel->getPosition().bottom, barTop);
            // Both popups reach 4 px past the top of the control bar. At the design size that bar
            // starts at 498, and the panels end at 312 + 190 = 502 and 360 + 142 = 502.
            EXPECT_EQ(w.analyzerPanel->getPosition().bottom, barTop + 4);
            EXPECT_EQ(w.outputPanel->getPosition().bottom, barTop + 4);
        }
}

// Every control a popup panel carries, at any depth, with its name for the failure message.
void collect(gui::Control& parent, const std::string& path, std::vector<std::pair<std::string, gui::Control*>>& out)
{
    int i = 0;
    for (gui::Control* c : parent.getChildren()) {
        // The index advances for hidden children too, so a name such as analyzerPanel/3/0 gives
        // the true places in getChildren() whatever is shown.
        const std::string name = path + "/" + std::to_string(i++);
        // Skips the whole subtree: a visible child of a hidden control is not collected. The panel
        // passed in at the top is not tested for visibility itself, so a closed popup still yields
        // its controls.
        if (!c->visible)
            continue;
        out.push_back({name, c});
        collect(*c, name, out);
    }
}

// The popups open over the display just above the bottom bar: each control on them must lie in
// the window and above the bar, or the bar hides it and takes its clicks.
TEST_F(EditorFixture, PopupPanelsKeepTheirControlsInsideTheWindowAboveTheBottomBar)
{
    const int sizes[][2] = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    // The channel count is changed on the open window, after the reopen, so that both arrangements
    // of the panels are covered at each size.
    for (int channels : {2, 1})
        for (const auto& s : sizes) {
            reopen(s[0], s[1]);
            model.setChannelCount(channels);
            ui->drain();
            SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]) + ", " + std::to_string(channels) +
                         " channel(s)");
            OrvellaInterface& w = win();
            const int barTop = w.bottomBarImage->getRootOffset().y;
            // Stops the test if the bar is not where it is expected, 524 - 27 = 497 at the design
            // size, because the checks below take barTop as their lower limit.
            ASSERT_EQ(barTop, s[1] - 27);
            const std::pair<const char*, gui::Control*> panels[] = {
                {"analyzerPanel", w.analyzerPanel}, {"outputPanel", w.outputPanel}, {"eqMatchPanel", w.eqMatchPanel}};
            for (auto [panelName, panel] : panels) {
                // Only the panel's horizontal extent is checked. Its own lower edge does pass the
                // top of the bar, 502 against 497 at the design size, while its controls must not:
                // the last row of analyzerPanel ends at 467 + 22 = 489.
                const gui::Point p = panel->getRootOffset();
                EXPECT_GE(p.x, 0) << panelName;
                EXPECT_LE(p.x + panel->getWidth(), s[0]) << panelName;
                std::vector<std::pair<std::string, gui::Control*>> children;
                collect(*panel, panelName, children);
                // Without this, a panel with no visible children would pass the loop below with
                // nothing checked.
                EXPECT_FALSE(children.empty()) << panelName;
                for (auto& [name, c] : children) {
                    const gui::Point o = c->getRootOffset();
                    EXPECT_TRUE(o.x >= 0 && o.y >= 0 && o.x + c->getWidth() <= s[0] &&
                                o.y + c->getHeight() <= barTop)
                        << name << " at (" << o.x << ", " << o.y << ") " << c->getWidth() << " x " << c->getHeight()
                        << ", bar at " << barTop;
                }
            }
        }
}

TEST_F(EditorFixture, TheTopRowFillsItsBarAndThePresetsButtonTakesTheSpareWidth)
{
    OrvellaInterface& w = win();
    const gui::Rect bar = w.topControlBar->getPosition();
    EXPECT_EQ(bar.left, 300);
    EXPECT_EQ(bar.right - bar.left, 546);
    // Weight 6 against 1: the presets button grows most, never beyond 400.
    EXPECT_GT(w.presetsButton->getWidth(), 166);
    // The table's 206 px at this size lies between the two bounds.
    EXPECT_LE(w.presetsButton->getWidth(), 400);
    reopen(1000, 616);
    // Asks win() again, as w was taken before the reopen. The bar moves by half the width added to
    // the design's 850 px, so it starts at 75 + 300 = 375.
    EXPECT_EQ(win().topControlBar->getPosition().left, (1000 - 850) / 2 + 300);
}

} // namespace
