// The EQ Match panel on the EQ display of a headless window: phases, phase texts on the fake
// clock, the record toggles, and the bands a scripted fit of ten results writes into the model.
#include "editor/EQMatchPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor/EQController.h"
#include "framework/PluginState.h"
#include "gui/MultiLabel.h"
#include "gui/Text.h"
#include "gui/Timer.h"
#include "tests/window/WindowFixture.h"
#include "window/displays/FrequencySpectrumDisplay.h"

namespace {

using Result = EQMatchBands::Result;

// A spectrum that changes whenever the test says so.
class SteppedSpectrum : public SpectrumSource {
public:
    SteppedSpectrum() : values(1024, 0.01f) {}
    void lock() override {}
    void unlock() override {}
    const float* getSpectrum() override { return values.data(); }
    std::int32_t getBinCount() override { return 512; }
    std::uint32_t getUpdateCount() override { return count; }
    std::uint32_t count = 0;
    std::vector<float> values;
};

struct EQMatchPanelTest : windowtest::WindowFixture {
    std::unique_ptr<editor::EQController> display;
    SteppedSpectrum sources[3];
    std::vector<std::unique_ptr<window::SpectrumPlotter>> plotters;
    std::unique_ptr<gui::Button::Style> buttonStyle;
    std::unique_ptr<gui::Switch::Style> sliderStyle;
    editor::EQMatchPanel* panel = nullptr;

    // Forwards the display's mode notices as the product window does.
    struct ModeForwarder {
        editor::EQMatchPanel* panel = nullptr;
        void onGrabModeChanged(NotifyEvent::Argument) { panel->onModeChanged(); }
    } forwarder;

    void SetUp() override {
        open();
        display = std::make_unique<editor::EQController>(*window);
        display->parent = ui->root;
        display->setBounds(0, 0, 800, 400);
        display->linkModel(model);
        for (SteppedSpectrum& s : sources) {
            plotters.push_back(std::make_unique<window::SpectrumPlotter>(*window, *display, &s));
            display->plotters.push_back(plotters.back().get());
        }
        buttonStyle = std::make_unique<gui::Button::Style>(*ui);
        sliderStyle = std::make_unique<gui::Switch::Style>(*ui);
        sliderStyle->loadImages("SliderNormalBack.png", "SliderActiveBack.png", "SliderNormalButton.png", "SliderActiveButton.png");
        editor::EQMatchPanel::Looks looks{buttonStyle.get(), sliderStyle.get(), nullptr, nullptr};
        panel = new editor::EQMatchPanel(*window, *display, model, looks);
        forwarder.panel = panel;
        display->grabModeChanged.addListener(&forwarder, &ModeForwarder::onGrabModeChanged);
        script(10, 6);
    }
    void TearDown() override {
        display->grabModeChanged.removeListener(&forwarder, &ModeForwarder::onGrabModeChanged);
        delete panel;
        display->plotters.clear();
        plotters.clear();
        display.reset();
    }

    // n bells at 100, 200, ... Hz.
    void script(int n, int suggested) {
        panel->getBands().fitter = [n, suggested](const float*, std::int32_t, std::vector<Result>& out, std::int32_t& s) {
            for (int i = 0; i < n; ++i)
                out.push_back({100.0 * (i + 1), 2.0f, 2, 0.70710678f, AnalogFilterPrototype::Bell});
            s = suggested;
        };
    }
    // frames new spectra for the plotters of the given sources, one display step each.
    void feed(int frames, bool post = true, bool side = true) {
        for (int f = 0; f < frames; ++f) {
            if (post) ++sources[1].count;
            if (side) ++sources[2].count;
            for (auto& p : plotters) p->update(40);
        }
    }
    // A user's move of the slider to v.
    void slide(int v) {
        gui::Switch& s = panel->getSlider();
        s.changeValue(gui::EditBegin, 0);
        s.changeValue(gui::EditChange, v - s.value);
        s.changeValue(gui::EditEnd, 0);
    }
    void click(gui::Button& b) { b.clicked.notify(reinterpret_cast<NotifyEvent::Argument>(&b)); }
    gui::Button& button(int i) { return panel->getButton(i); }
    std::string phaseText() { return panel->getPhaseLabel().getText(0).text; }
    std::string countText() { return panel->getCountLabel().getText(0).text; }
    gui::Color countColor() { return panel->getCountLabel().getText(0).colour; }
    int usedBands() const {
        int n = 0;
        for (int i = 0; i < 24; ++i) n += std::lround(model.getBand(i)->state.getValue()) != 2;
        return n;
    }
    int undoPosition() const { return model.getUndoHistory()->getPosition(); }
    void startMatch() {
        display->matchMode = 1;
        feed(10);
        click(button(editor::EQMatchPanel::MatchButton));
    }
};

TEST_F(EQMatchPanelTest, MeasuringTextsFollowTheFramesOnTheClock) {
    button(editor::EQMatchPanel::InputButton).on = false;
    display->matchMode = 1;
    // Started from hidden: both signals record again.
    EXPECT_TRUE(button(editor::EQMatchPanel::InputButton).on.get());
    EXPECT_TRUE(button(editor::EQMatchPanel::SideChainButton).on.get());
    EXPECT_EQ(panel->opacity.get(), 255);
    EXPECT_TRUE(panel->getTimer().running.get());
    EXPECT_TRUE(model.globals.analyzer.showSideChain.getValue() > 0.5f);
    EXPECT_EQ(phaseText().substr(0, 29), "EQ Match is analyzing the inp");
    EXPECT_FALSE(button(editor::EQMatchPanel::MatchButton).enabled.get());
    EXPECT_EQ(button(editor::EQMatchPanel::MatchButton).opacity.get(), 128);
    ui->advance(2499);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    ui->advance(1);
    EXPECT_EQ(phaseText().substr(0, 30), "Run audio through the plug-in ");
    EXPECT_EQ(panel->getPhaseIconIndex(), 12);
    EXPECT_EQ(panel->getTimer().interval.get(), 500);
    feed(9);
    ui->advance(500);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    EXPECT_TRUE(button(editor::EQMatchPanel::MatchButton).enabled.get());
    EXPECT_EQ(button(editor::EQMatchPanel::MatchButton).opacity.get(), 255);
}

TEST_F(EQMatchPanelTest, APausedSideChainIsNotMissedButMatchWaitsForIt) {
    display->matchMode = 1;
    gui::Button& side = button(editor::EQMatchPanel::SideChainButton);
    side.on = false;
    click(side);
    EXPECT_FALSE(display->plotters[2]->getPresenter().live.get());
    feed(20, true, false);
    ui->advance(3000);
    EXPECT_EQ(panel->getPhaseIconIndex(), 11);
    EXPECT_FALSE(button(editor::EQMatchPanel::MatchButton).enabled.get());
}

TEST_F(EQMatchPanelTest, SliderBeyondTheResultsWritesThemAllInGrey) {
    startMatch();
    EXPECT_EQ(display->matchMode.get(), 2);
    EXPECT_FALSE(panel->getTimer().running.get());
    EXPECT_TRUE(panel->getSlider().visible.get());
    EXPECT_FALSE(button(editor::EQMatchPanel::MatchButton).visible.get());
    // The suggested count first.
    EXPECT_EQ(panel->getSlider().value.get(), 6);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(countText(), "6");
    EXPECT_EQ(countColor(), editor::EQMatchPanel::kCountColor);
    slide(24);
    EXPECT_EQ(usedBands(), 10);
    EXPECT_EQ(countText(), "24");
    EXPECT_EQ(countColor(), editor::EQMatchPanel::kCutCountColor);
    slide(3);
    EXPECT_EQ(usedBands(), 3);
    EXPECT_EQ(countColor(), editor::EQMatchPanel::kCountColor);
}

TEST_F(EQMatchPanelTest, RunningOutOfFreeBandsTurnsTheCountRed) {
    for (int i = 4; i < 24; ++i) model.getBand(i)->state.setValue(1.0f, 0);
    startMatch();
    EXPECT_EQ(usedBands(), 24);
    EXPECT_EQ(countColor(), editor::EQMatchPanel::kNoFreeBandColor);
    // Red wins over the grey of a cut count.
    slide(24);
    EXPECT_EQ(countColor(), editor::EQMatchPanel::kNoFreeBandColor);
    EXPECT_EQ(panel->getBands().getAssignedBands().size(), 4u);
}

TEST_F(EQMatchPanelTest, FinishKeepsTheBandsWithOneUndoStepCancelRemovesThemWithNone) {
    startMatch();
    const int before = undoPosition();
    click(button(editor::EQMatchPanel::FinishButton));
    EXPECT_EQ(display->matchMode.get(), 0);
    EXPECT_EQ(panel->opacity.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(undoPosition(), before + 1);

    startMatch();
    EXPECT_EQ(usedBands(), 12);
    click(panel->getCancelButton());
    EXPECT_EQ(display->matchMode.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    EXPECT_EQ(undoPosition(), before + 1);
}

TEST_F(EQMatchPanelTest, CancellingTheNextMeasurementKeepsTheFinishedBands) {
    startMatch();
    click(button(editor::EQMatchPanel::FinishButton));
    ASSERT_EQ(usedBands(), 6);
    const int after = undoPosition();
    display->matchMode = 1;
    click(panel->getCancelButton());
    EXPECT_EQ(display->matchMode.get(), 0);
    EXPECT_EQ(usedBands(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::lround(model.getBand(i)->state.getValue()), 1) << i;
    EXPECT_EQ(undoPosition(), after);
    // Leaving a measurement some other way adds no undo step either.
    display->matchMode = 1;
    display->matchMode = 0;
    EXPECT_EQ(undoPosition(), after);
}

TEST_F(EQMatchPanelTest, AnalyzeGivesTheBandsBackAndRestartsTheAverages) {
    startMatch();
    ASSERT_EQ(usedBands(), 6);
    click(button(editor::EQMatchPanel::AnalyzeButton));
    EXPECT_EQ(display->matchMode.get(), 1);
    EXPECT_EQ(usedBands(), 0);
    EXPECT_EQ(display->plotters[1]->getPresenter().getFrameCount(), 0);
    EXPECT_EQ(display->plotters[2]->getPresenter().getFrameCount(), 0);
    EXPECT_TRUE(button(editor::EQMatchPanel::MatchButton).visible.get());
    EXPECT_FALSE(panel->getSlider().visible.get());
}

} // namespace
