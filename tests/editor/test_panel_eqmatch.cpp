// The EQ Match panel on the EQ display of a headless window: phases, phase texts on the fake
// clock, the record toggles, and the bands a scripted fit of ten results writes into the model.
#include "editor/EQMatchPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/PluginState.h"
#include "gui/MultiLabel.h"
#include "gui/Text.h"
#include "gui/Timer.h"
#include "tests/editor/PanelFixture.h"

using namespace dsp;
using namespace editor;

namespace {

using Result = EQMatchBands::Result;

using Panel = OrvellaInterface::EQMatchPanel;

// The scripted fitter stands in for the real fit, so band counts depend only on the script and on
// which bands are free.
struct EQMatchPanelTest : editortest::PanelFixture {
    Panel* panel = nullptr;

    void SetUp() override {
        // The base set-up has to run first, because the panel pointer is read from its window.
        PanelFixture::SetUp();
        panel = win().eqMatchPanel;
        script(10, 6);
    }

    // n bells at 100, 200, ... Hz.
    void script(int n, int suggested) {
        // The lambda copies both numbers, because the panel's bands keep it after script() has
        // returned. It ignores the measured curve and appends its results to the output vector.
        panel->getBands().fitter = [n, suggested](const float*, std::int32_t, std::vector<Result>& out, std::int32_t& s) {
            for (int i = 0; i < n; ++i)
                out.push_back({100.0 * (i + 1), 2.0f, 2, 0.70710678f, AnalogFilterPrototype::Bell});
            s = suggested;
        };
    }
    // A user's move of the slider to v.
    void slide(int v) {
        gui::Switch& s = panel->getSlider();
        s.changeValue(gui::EditBegin, 0);
        // changeValue is given a difference, not a target: going from 6 to 24 passes 18. The begin
        // and end calls pass 0, so they frame the edit without moving the slider.
        s.changeValue(gui::EditChange, v - s.value);
        s.changeValue(gui::EditEnd, 0);
    }
    gui::Button& button(int i) { return panel->getButton(i); }
    std::string phaseText() { return panel->getPhaseLabel().getText(0).text; }
    std::string countText() { return panel->getCountLabel().getText(0).text; }
    gui::Color countColor() { return panel->getCountLabel().getText(0).colour; }
    int undoPosition() const { return model.getUndoHistory()->getPosition(); }
    // Goes through the whole measuring phase: the mode opens the panel, ten frames arrive, and
    // only then is Match clicked, since the button is disabled while frames are lacking.
    void startMatch() {
        eq().matchMode = 1;
        settle(100);
        feed(10);
        click(button(Panel::MatchButton));
    }
};

TEST_F(EQMatchPanelTest, MeasuringTextsFollowTheFramesOnTheClock) {
    // Switched off while the panel is still hidden, so the checks below prove that opening it
    // switches recording back on.
    button(Panel::InputButton).on = false;
    eq().matchMode = 1;
    // Started from hidden: both signals record again.
    EXPECT_TRUE(button(Panel::InputButton).on.get());
    EXPECT_TRUE(button(Panel::SideChainButton).on.get());
    EXPECT_TRUE(panel->getTimer().running.get());
    EXPECT_TRUE(model.globals.analyzer.showSideChain.getValue() > 0.5f);
    EXPECT_EQ(phaseText().substr(0, 29), "EQ Match is analyzing the inp");
    EXPECT_FALSE(button(Panel::MatchButton).enabled.get());
    EXPECT_EQ(button(Panel::MatchButton).opacity.get(), 128);
    // Stopping one millisecond short and then advancing by one pins the change of text to exactly
    // 2500 ms.
    ui->advance(2499);
    EXPECT_EQ(panel->opacity.get(), 255);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    ui->advance(1);
    EXPECT_EQ(phaseText().substr(0, 30), "Run audio through the plug-in ");
    EXPECT_EQ(panel->getPhaseIconIndex(), 12);
    EXPECT_EQ(panel->getTimer().interval.get(), 500);
    feed(9);
    // The timer now runs every 500 ms, so this lets it fire once with the nine frames in place.
    ui->advance(500);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    EXPECT_TRUE(button(Panel::MatchButton).enabled.get());
    EXPECT_EQ(button(Panel::MatchButton).opacity.get(), 255);
}

// With the side chain switched off, its lack of frames must not bring up the request for audio,
// yet Match still needs them and stays disabled.
TEST_F(EQMatchPanelTest, APausedSideChainIsNotMissedButMatchWaitsForIt) {
    eq().matchMode = 1;
    gui::Button& side = button(Panel::SideChainButton);
    side.on = false;
    click(side);
    EXPECT_FALSE(eq().plotters[2]->getPresenter().live.get());
    feed(20, true, false);
    // Well past the 2500 ms at which missing audio changes the icon from 11 to 12.
    ui->advance(3000);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    EXPECT_FALSE(button(Panel::MatchButton).enabled.get());
}

TEST_F(EQMatchPanelTest, SliderBeyondTheResultsWritesThemAllInGrey) {
    startMatch();
    EXPECT_EQ(eq().matchMode.get(), 2);
    EXPECT_FALSE(panel->getTimer().running.get());
    EXPECT_TRUE(panel->getSlider().visible.get());
    EXPECT_FALSE(button(Panel::MatchButton).visible.get());
    // The suggested count first.
    EXPECT_EQ(panel->getSlider().value.get(), 6);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(countText(), "6");
    EXPECT_EQ(countColor(), Panel::kCountColor);
    // There are only ten results, so ten bands are written, while the label keeps showing the 24
    // asked for; the colour alone tells the user that the count was cut.
    slide(24);
    EXPECT_EQ(usedBands(), 10);
    EXPECT_EQ(countText(), "24");
    EXPECT_EQ(countColor(), Panel::kCutCountColor);
    slide(3);
    EXPECT_EQ(usedBands(), 3);
    EXPECT_EQ(countColor(), Panel::kCountColor);
}

TEST_F(EQMatchPanelTest, RunningOutOfFreeBandsTurnsTheCountRed) {
    // Occupies bands 4 to 23, which leaves four free. The suggested six therefore stop after four,
    // and all 24 bands are in use.
    for (int i = 4; i < 24; ++i) model.getBand(i)->state.setValue(1.0f, 0);
    startMatch();
    EXPECT_EQ(usedBands(), 24);
    EXPECT_EQ(countColor(), Panel::kNoFreeBandColor);
    // Red wins over the grey of a cut count.
    slide(24);
    EXPECT_EQ(countColor(), Panel::kNoFreeBandColor);
    EXPECT_EQ(panel->getBands().getAssignedBands().size(), 4u);
}

TEST_F(EQMatchPanelTest, FinishKeepsTheBandsWithOneUndoStepCancelRemovesThemWithNone) {
    startMatch();
    // Taken after the match has written its bands, so the single step counted below belongs to
    // Finish.
    const int before = undoPosition();
    click(button(Panel::FinishButton));
    EXPECT_EQ(eq().matchMode.get(), 0);
    settle(500);
    EXPECT_EQ(panel->opacity.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(undoPosition(), before + 1);

    startMatch();
    // The second match takes six further free bands, as the finished ones are no longer its own.
    // Cancel then gives back only the new six.
    EXPECT_EQ(usedBands(), 12);
    click(panel->getCancelButton());
    EXPECT_EQ(eq().matchMode.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(undoPosition(), before + 1);
}

TEST_F(EQMatchPanelTest, CancellingTheNextMeasurementKeepsTheFinishedBands) {
    startMatch();
    click(button(Panel::FinishButton));
    ASSERT_EQ(usedBands(), 6);
    const int after = undoPosition();
    // EQ Match again from the analyser panel's button, then Cancel.
    click(*win().eqMatchButton);
    EXPECT_EQ(eq().matchMode.get(), 1);
    // No match has been made in this round, so Cancel has nothing to give back. It must not reach
    // for the six bands of the round before.
    click(panel->getCancelButton());
    EXPECT_EQ(eq().matchMode.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    // Checks the bands one by one, because the count alone would also be right if other bands had
    // taken their place.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::lround(model.getBand(i)->state.getValue()), 1) << i;
    EXPECT_EQ(undoPosition(), after);
    // Leaving a measurement some other way adds no undo step either.
    eq().matchMode = 1;
    eq().matchMode = 0;
    EXPECT_EQ(undoPosition(), after);
}

// Going back to measuring undoes the match completely: its six bands become free, both recorded
// spectra start again from no frames, and the Match button takes the slider's place.
TEST_F(EQMatchPanelTest, AnalyzeGivesTheBandsBackAndRestartsTheAverages) {
    startMatch();
    ASSERT_EQ(usedBands(), 6);
    click(button(Panel::AnalyzeButton));
    EXPECT_EQ(eq().matchMode.get(), 1);
    EXPECT_EQ(usedBands(), 0);
    EXPECT_EQ(eq().plotters[1]->getPresenter().getFrameCount(), 0);
    EXPECT_EQ(eq().plotters[2]->getPresenter().getFrameCount(), 0);
    EXPECT_TRUE(button(Panel::MatchButton).visible.get());
    EXPECT_FALSE(panel->getSlider().visible.get());
}

} // namespace
