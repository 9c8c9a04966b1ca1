// How the equaliser window follows the model, its channels and its own buttons.
#include <gtest/gtest.h>

#include <string>

#include "editor/OrvellaLooks.h"
#include "editor/OrvellaPanels.h"
#include "framework/PluginState.h"
#include "gui/ControlBar.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Shape.h"
#include "gui/Text.h"
#include "gui/ToggleButton.h"
#include "tests/editor/EditorFixture.h"
#include "window/displays/FrequencyGainDisplay.h"
#include "window/displays/PianoDisplay.h"

using namespace framework;
using namespace equaliser;
using namespace editor;

namespace {

using editortest::EditorFixture;

// Parameter changes go through automate(), which drains the notices, while the pointer helpers
// hand root coordinates straight to the root and don't drain. click() doesn't move the pointer
// first, so a test that depends on hovering has to call moveTo() itself.
struct Behaviour : EditorFixture {
    // A host automation: the value arrives in the model, its notice reaches the window.
    void automate(AbstractPluginParameter& p, float value) {
        // The model has the value at once, but the window is only sure to show it after the drain.
        p.setValue(value, 0);
        ui->drain();
    }
    gui::Point centreOf(gui::Control* c) {
        const gui::Point o = c->getRootOffset();
        return {o.x + c->getWidth() / 2, o.y + c->getHeight() / 2};
    }
    void moveTo(gui::Point p) { ui->root->onPointerMove(p, 0); }
    void press(gui::Point p) { ui->root->onButtonDown(gui::LeftButton, p, gui::ModLeftButton); }
    void release(gui::Point p) { ui->root->onButtonUp(gui::LeftButton, p, 0); }
    void click(gui::Point p) {
        press(p);
        release(p);
    }
    GlobalParameters& g() { return model.globals; }
};

TEST_F(Behaviour, VerticalLayoutAtTheDesignSizeAndNinetyDecibels)
{
    // Range index 1 is the 90 dB axis; 0 and 2 stand for 60 and 120 dB.
    automate(g().analyzer.range, 1.0f);
    OrvellaInterface& w = win();
    const OrvellaInterface::VerticalLayout& v = w.getVerticalLayout();
    EXPECT_EQ(w.eqDisplay->gainBottomInset.get(), 143);
    EXPECT_EQ(v.referenceLevel, -60);
    EXPECT_EQ(w.eqDisplay->bottomLevel.get(), -90.0f);
    EXPECT_EQ(w.eqDisplay->levelGridStep.get(), 10);
    // -60 dB lands on the lowest gain line (row 338), -90 dB at the bottom of the plot (row 482).
    EXPECT_EQ(w.eqDisplay->plotBottomInset.get(), 0);
    // The scale is in rows per decibel: the plot runs from row 50 to row 482, and 432 rows / 90 dB
    // = 4.8. At that scale -60 dB lies 288 rows down, on row 338.
    EXPECT_FLOAT_EQ(w.levelMeter->scale.get(), 4.8f);
    EXPECT_EQ(w.pianoDisplay->getHeight(), 50);
    EXPECT_EQ(w.pianoDisplay->getPosition().top, 474);
    EXPECT_EQ(w.bandPanel->getPosition().top, 341);

    // The piano strip hides the lowest grid step.
    click(centreOf(w.pianoRollButton));
    EXPECT_TRUE(static_cast<OrvellaSettings*>(model.getSettings())->pianoRoll.get());
    EXPECT_EQ(w.eqDisplay->bottomLevel.get(), -80.0f);
}

TEST_F(Behaviour, VerticalLayoutAtExtraLargeAndOneHundredTwentyDecibels)
{
    reopen(1200, 740);
    automate(g().analyzer.range, 2.0f);
    OrvellaInterface& w = win();
    const OrvellaInterface::VerticalLayout& v = w.getVerticalLayout();
    // The extra height is shared out as (740 - 524) / 8 = 27 rows. The gain area's inset takes all
    // 27, and the band panel further down moves up by half of them, 13.
    EXPECT_EQ(w.eqDisplay->gainBottomInset.get(), 143 + 27);
    EXPECT_EQ(v.referenceLevel, -90);
    EXPECT_EQ(w.eqDisplay->bottomLevel.get(), -120.0f);
    EXPECT_EQ(w.eqDisplay->levelGridStep.get(), 10);
    // These rows bring the two scales together. By the arithmetic of LevelAxisTable the lowest
    // gain line is on row 528. With the inset, 638 rows for 120 dB put -90 dB at 50 + 478.5 =
    // 528.5; without it, 648 rows would put it on row 536.
    EXPECT_EQ(w.eqDisplay->plotBottomInset.get(), 10);
    EXPECT_EQ(w.pianoDisplay->getHeight(), 57);
    EXPECT_EQ(w.bandPanel->getPosition().top, 740 - 13 - 183);
}

TEST_F(Behaviour, LevelAxisTable)
{
    // H is the window height and range the analyser's range index. A, L and step are the expected
    // reference level, bottom level and grid step. The bottom level isn't fixed by the range:
    // index 1 gives -90 at height 524 but -100 at 600.
    struct Case {
        int H, range;
        int A, L, step;
    } cases[] = {{524, 1, -60, -90, 10},   {600, 1, -70, -100, 10}, {700, 1, -70, -90, 10},
                 {900, 1, -80, -100, 10},  {1000, 1, -80, -90, 10}, {524, 0, -40, -60, 5},
                 {580, 0, -45, -65, 5},    {700, 0, -45, -60, 5},   {850, 0, -50, -65, 5},
                 {1000, 0, -50, -60, 5},   {1200, 0, -55, -60, 5},  {580, 2, -90, -130, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.H) + " / " + std::to_string(c.range));
        const auto v = OrvellaInterface::computeVerticalLayout(c.H, c.H, c.range, false, 16, 34, 25);
        EXPECT_EQ(v.referenceLevel, c.A);
        EXPECT_EQ(v.bottomLevel, c.L);
        EXPECT_EQ(v.levelGridStep, c.step);
        // The reference level sits on the lowest gain line: rows per dB times A from the plot top.
        const int plotTop = 34 + 16;
        // For height 524 with no inset this is 524 - 25 - 32 - 34 - 1 = 432 rows.
        const int plotRows = c.H - v.plotBottomInset - 25 - 32 - 34 - 1;
        // Dividing by 2 and multiplying again in integers rounds down to an even number of rows.
        // With an inset of 143 at height 524, 289 becomes 288, and the line is on row 338.
        const int g0 = (c.H - 32 - 34 - v.gainBottomInset - 25 - 1) / 2 * 2 + plotTop;
        // Levels fall on whole steps while rows are integers, so the two can't always meet
        // exactly; one row of difference is accepted. For the first case 432 * 60 / 90 = 288, an
        // exact match.
        EXPECT_NEAR(float(plotTop) + float(plotRows) * float(c.A) / float(c.L), float(g0), 1.0f);
    }
}

TEST_F(Behaviour, ResolutionSelectorOnlyInLinearPhase)
{
    OrvellaInterface& w = win();
    // Mode 0 comes up a second time to check the way back: leaving mode 2 must hide the selector
    // again and widen the mode button from 80 to 140.
    for (int mode : {0, 1, 2, 0}) {
        automate(g().processingMode, float(mode));
        const bool linear = mode == 2;
        EXPECT_EQ(w.resolutionButton->visible.get(), linear);
        EXPECT_EQ(w.resolutionSeparator->visible.get(), linear);
        EXPECT_EQ(w.processingModeButton->getWidth(), linear ? 80 : 140);
        EXPECT_EQ(w.processingModeButton->value.get(), mode);
    }
    automate(g().processingMode, 2.0f);
    for (int r = 0; r < 5; ++r) {
        automate(g().processingResolution, float(r));
        EXPECT_EQ(w.resolutionButton->getCaption().text.get(), looks::resolutionNames()[size_t(r)]);
        EXPECT_EQ(w.resolutionButton->captionOffsetX.get(), r == 3 ? 3 : 8);
    }
    // The menu names the parameter's own texts.
    EXPECT_EQ(w.resolutionButton->getItemNames().size(), 5u);
}

TEST_F(Behaviour, StereoAndMonoControls)
{
    OrvellaInterface& w = win();
    auto visible = [](gui::Control* c) { return c->visible.get(); };
    EXPECT_TRUE(visible(w.channelModeButton));
    EXPECT_TRUE(visible(w.channelModeLabel));
    EXPECT_TRUE(visible(w.outputLevelKnob));
    EXPECT_TRUE(visible(w.outputPanKnob));
    EXPECT_FALSE(visible(w.monoLevelKnob));
    // One parameter has two knobs, and the lookup must return the one that is on show. The output
    // button's second target has to follow the same choice, or dragging it would act on the hidden
    // knob.
    EXPECT_EQ(w.getControl(g().outputLevel.getIndex()), w.outputLevelKnob);
    EXPECT_EQ(w.outputButton->targets[1].control, w.outputLevelKnob);

    model.setChannelCount(1);
    ui->drain();
    for (gui::Control* c : w.getStereoOnlyControls())
        EXPECT_FALSE(visible(c));
    for (gui::Control* c : w.getMonoOnlyControls())
        EXPECT_TRUE(visible(c));
    EXPECT_EQ(w.getControl(g().outputLevel.getIndex()), w.monoLevelKnob);
    EXPECT_EQ(w.outputButton->targets[1].control, w.monoLevelKnob);
    // The level zone starts at x 42 and ends at 87; what lies to the left of it belongs to the
    // gain scale.
    EXPECT_EQ(w.outputButton->targets[1].rect, (gui::Rect{42, 0, 87, w.outputButton->getHeight()}));
}

TEST_F(Behaviour, AnalyzerButtonOpensItsPanelOnHoverAndPinsOnClick)
{
    OrvellaInterface& w = win();
    // The popup fades through the window's animator: its stopwatches on the fake clock.
    w.getAnimator()->clockFactory = [u = ui] { return new guitest::FakeClock(*u); };
    // Moves the fake time on and then reads the opacity, so 1000 ms of fading takes no real time.
    auto opacityAfter = [&](int ms) {
        ui->advance(std::uint64_t(ms));
        return w.analyzerPanel->opacity.get();
    };
    EXPECT_EQ(w.analyzerPanel->opacity.get(), 0);
    moveTo(centreOf(w.analyzerButton));
    EXPECT_EQ(opacityAfter(1000), 255);
    moveTo({100, 100});
    EXPECT_EQ(opacityAfter(1000), 0);

    // Hovering opens the panel and the click pins it, so it must stay opaque once the pointer has
    // left. The second click removes the pin, and the panel fades out after the pointer leaves
    // again.
    moveTo(centreOf(w.analyzerButton));
    click(centreOf(w.analyzerButton));
    moveTo({100, 100});
    EXPECT_EQ(opacityAfter(1000), 255);
    click(centreOf(w.analyzerButton));
    moveTo({100, 100});
    EXPECT_EQ(opacityAfter(1000), 0);

    // The top 8 rows of the button let the pointer through.
    EXPECT_EQ(w.analyzerButton->getAlphaAt({10, 7}), 0);
    EXPECT_EQ(w.analyzerButton->getAlphaAt({10, 8}), 255);
}

TEST_F(Behaviour, AnalyzerCaptionAndPlotters)
{
    OrvellaInterface& w = win();
    AnalyzerParameterSet& a = g().analyzer;
    struct Case {
        bool pre, post, sc;
        const char* caption;
    } cases[] = {{false, false, false, "Off"}, {true, false, true, "Pre+SC"}, {true, true, true, "Pre+Post+SC"},
                 {false, true, false, "Post"}};
    // Each case sets all three switches, so none depends on what the one before it left. The
    // caption joins the active names in the fixed order Pre, Post, SC, and the plotters are
    // indexed in that order too.
    for (const Case& c : cases) {
        automate(a.showPreProcessing, c.pre ? 1.0f : 0.0f);
        automate(a.showPostProcessing, c.post ? 1.0f : 0.0f);
        automate(a.showSideChain, c.sc ? 1.0f : 0.0f);
        EXPECT_EQ(w.analyzerButton->getCaption().text.get(), c.caption);
        EXPECT_EQ(w.plotters[0]->enabled.get(), c.pre);
        EXPECT_EQ(w.plotters[1]->enabled.get(), c.post);
        EXPECT_EQ(w.plotters[2]->enabled.get(), c.sc);
        // The pre-processing curve is stronger while the post-processing one is hidden.
        EXPECT_EQ(w.plotters[0]->lineColor.get().a, c.post ? 30 : 52);
        EXPECT_EQ(w.plotters[0]->fillColor.get().a, c.post ? 40 : 70);
    }
}

TEST_F(Behaviour, OutputButtonCaptionAndStrips)
{
    OrvellaInterface& w = win();
    // As a float, 0.29 is stored slightly below its decimal value, so cutting off its exact
    // percentage would give 28%. The caption has to show the rounded 29%.
    automate(g().gainScale, 0.29f);
    automate(g().outputLevel, 0.0f);
    const std::string caption = w.outputButton->getCaption().text.get();
    EXPECT_EQ(caption.substr(0, 6), "29%   ") << caption;
    EXPECT_EQ(caption.substr(caption.size() - 3), " dB");

    automate(g().bypass, 1.0f);
    automate(g().outputInvertPhase, 0.0f);
    automate(g().autoGain, 0.0f);
    OrvellaSettings& s = settings();
    s.showOutputLevelMeter = false;
    // The meter setting is not a parameter, so no automation notice is relied on here; the strips
    // are refreshed by a direct call.
    w.updateOutputButtons();
    EXPECT_EQ(w.outputStrips[0]->fillColor.get(), looks::kBypassStrip);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(w.outputStrips[size_t(k)]->fillColor.get(), looks::kStripOff);
    // The deprecated "On" is on as well: Auto Gain runs.
    automate(g().autoGain, 1.0f);
    EXPECT_EQ(w.outputStrips[2]->fillColor.get(), looks::kAutoGainStrip);
    EXPECT_TRUE(w.outputToggles[2]->on.get());
    automate(g().autoGain, 2.0f);
    EXPECT_TRUE(w.outputToggles[2]->on.get());
    // Switched on from the button it takes the current "On".
    automate(g().autoGain, 0.0f);
    EXPECT_FALSE(w.outputToggles[2]->on.get());
    // The toggle writes through to the parameter at once: the value is read back below without a
    // drain.
    w.outputToggles[2]->on = true;
    EXPECT_EQ(g().autoGain.getValue(), 2.0f);
}

TEST_F(Behaviour, OutputButtonLeftZoneDragsGainScaleTheRestTheLevel)
{
    OrvellaInterface& w = win();
    const gui::Point o = w.outputButton->getRootOffset();
    const int y = o.y + w.outputButton->getHeight() / 2;
    const int32_t scale = g().gainScale.getIndex(), level = g().outputLevel.getIndex();

    moveTo({o.x + 10, y});
    // x 10 is left of the level zone, which starts at 42, so this drag belongs to the gain scale.
    // The second drag starts at x 60, inside the level zone.
    press({o.x + 10, y});
    // Twenty moves of one pixel upwards, with the button held; the last ends where the release
    // happens.
    for (int d = 1; d <= 20; ++d)
        ui->root->onPointerMove({o.x + 10, y - d}, gui::ModLeftButton);
    release({o.x + 10, y - 20});
    EXPECT_NE(host.gestures(scale).find('p'), std::string::npos) << host.gestures(scale);
    EXPECT_EQ(host.gestures(level), "");

    // The first drag left calls for the gain scale in the record. They are dropped so that the
    // empty result expected for it below speaks of the second drag alone.
    host.calls.clear();
    moveTo({o.x + 60, y});
    press({o.x + 60, y});
    for (int d = 1; d <= 20; ++d)
        ui->root->onPointerMove({o.x + 60, y - d}, gui::ModLeftButton);
    release({o.x + 60, y - 20});
    EXPECT_NE(host.gestures(level).find('p'), std::string::npos) << host.gestures(level);
    EXPECT_EQ(host.gestures(scale), "");
}

TEST_F(Behaviour, WindowFollowsTheModel)
{
    OrvellaInterface& w = win();
    // Host automation.
    automate(g().channelMode, 1.0f);
    EXPECT_EQ(w.channelModeButton->value.get(), 1);
    EXPECT_EQ(g().outputPan.channelNaming.get(), 1);
    // An undo step restores the earlier values and the window shows them.
    GenericPlugin::UndoHistory* history = model.getUndoHistory();
    ASSERT_NE(history, nullptr);
    // One step is pushed before the change and one after it, so a single undo goes from processing
    // mode 2 back to 0.
    history->push("mode");
    automate(g().processingMode, 2.0f);
    history->push("linear");
    ASSERT_TRUE(history->undo());
    ui->drain();
    EXPECT_EQ(g().processingMode.getValue(), 0.0f);
    EXPECT_EQ(w.processingModeButton->value.get(), 0);
    EXPECT_FALSE(w.resolutionButton->visible.get());
    // A state replacement (a preset load) refreshes everything at once.
    std::vector<float> values(size_t(model.getParameterCount()));
    // Starting from the present values keeps the replacement complete while just the four entries
    // set below are given values of their own.
    for (int32_t i = 0; i < model.getParameterCount(); ++i)
        values[size_t(i)] = model.getParameter(i)->getValue();
    values[size_t(g().processingMode.getIndex())] = 2.0f;
    values[size_t(g().analyzer.showSideChain.getIndex())] = 1.0f;
    values[size_t(g().analyzer.showPreProcessing.getIndex())] = 0.0f;
    values[size_t(g().analyzer.showPostProcessing.getIndex())] = 0.0f;
    model.applyParameterValues(values);
    ui->drain();
    EXPECT_TRUE(w.resolutionButton->visible.get());
    // With both the pre and post curves off and the side chain on, a single name is left and no
    // "+" appears.
    EXPECT_EQ(w.analyzerButton->getCaption().text.get(), "SC");
}

TEST_F(Behaviour, LevelMeterButtonHidesTheMeterAndWidensTheDisplay)
{
    OrvellaInterface& w = win();
    OrvellaSettings& s = *static_cast<OrvellaSettings*>(model.getSettings());
    ASSERT_TRUE(s.showOutputLevelMeter.get());
    w.outputLevelMeterButton->on = false;
    // The handler is called directly, so the test has to flip the button's state itself
    // beforehand. The cast to gui::Control* comes first because reinterpret_cast doesn't adjust
    // the address, and a derived object's pointer may differ from that of its base.
    w.onButtonClicked(reinterpret_cast<NotifyEvent::Argument>(static_cast<gui::Control*>(w.outputLevelMeterButton)));
    EXPECT_FALSE(s.showOutputLevelMeter.get());
    EXPECT_FALSE(w.levelMeter->visible.get());
    EXPECT_FALSE(w.peakLabel->visible.get());
    // The display takes over the whole window width of 850; with the meter shown it is 28
    // narrower.
    EXPECT_EQ(w.eqDisplay->getWidth(), 850);
    EXPECT_TRUE(w.eqDisplay->levelScaleOnlyWithSpectra.get());
    EXPECT_EQ(w.outputStrips[3]->fillColor.get(), looks::kStripOff);
}

TEST_F(Behaviour, BandColours)
{
    EXPECT_EQ(OrvellaInterface::bandColor(0), gui::Color(53, 200, 29, 255));
    EXPECT_EQ(OrvellaInterface::bandColor(7), gui::Color(0, 255, 168, 255));
    // Later bands repeat the hues with less saturation: half from 8, a quarter from 16.
    for (int i : {8, 16}) {
        // Bands 8 and 16 both reduce to band 0, so each is compared with the same full-saturation
        // colour. The tolerances leave room for colour channels being whole numbers.
        const gui::Hsl base = gui::rgbToHsl(OrvellaInterface::bandColor(i % 8));
        const gui::Hsl h = gui::rgbToHsl(OrvellaInterface::bandColor(i));
        EXPECT_NEAR(h.saturation, base.saturation / (i < 16 ? 2.0f : 4.0f), 2.0f);
        EXPECT_NEAR(h.lightness, base.lightness, 1.5f);
    }
}

} // namespace

namespace {

using Analyser = Behaviour;

TEST_F(Analyser, SettingsReachTheAnalyserAndItsCurves)
{
    OrvellaInterface& w = win();
    AnalyzerParameterSet& a = g().analyzer;
    const int sizes[4] = {1024, 2048, 4096, 8192};
    for (int v = 0; v < 4; ++v) {
        automate(a.resolution, float(v));
        EXPECT_EQ(w.getAnalyser().fftSize.get(), sizes[v]);
    }
    const float falls[5] = {8.0f, 4.0f, 2.0f, 1.0f, 0.5f};
    const float tilts[5] = {0.0f, 1.5f, 3.0f, 4.5f, 6.0f};
    // Speed and tilt have five settings each, so one index drives both. The fall time halves with
    // each speed step, from 8 down to 0.5, and the tilt grows by 1.5 per step. Every plotter's
    // presenter has to receive them.
    for (int v = 0; v < 5; ++v) {
        automate(a.speed, float(v));
        automate(a.tilt, float(v));
        for (window::SpectrumPlotter* p : w.plotters) {
            EXPECT_EQ(p->getPresenter().fallTime.get(), falls[v]);
            EXPECT_EQ(p->getPresenter().tilt.get(), tilts[v]);
        }
    }
}

TEST_F(Analyser, IndicatorShowsGrabAndFreeze)
{
    OrvellaInterface& w = win();
    automate(g().analyzer.spectrumGrab, 1.0f);
    // An active grab colours the strip purple. Freezing comes on while the grab is still active,
    // and the strip is checked for blue once the grab has ended; with neither left it is
    // transparent.
    w.eqDisplay->setGrabMode(2);
    EXPECT_EQ(w.analyzerStrip->fillColor.get(), looks::kAccentPurple);
    automate(g().analyzer.freeze, 1.0f);
    EXPECT_TRUE(w.eqDisplay->analyzerFrozen.get());
    w.eqDisplay->setGrabMode(0);
    EXPECT_EQ(w.analyzerStrip->fillColor.get(), looks::kFrozenBlue);
    automate(g().analyzer.freeze, 0.0f);
    EXPECT_EQ(w.analyzerStrip->fillColor.get(), looks::kTransparent);
}

TEST_F(Analyser, EqMatchButtonEntersAndLeavesMatchMode)
{
    OrvellaInterface& w = win();
    // The parameter type makes the conversion to gui::Control* happen at the call, so the
    // reinterpret_cast starts from the base pointer.
    auto clickButton = [&](gui::Control* c) {
        w.onButtonClicked(reinterpret_cast<NotifyEvent::Argument>(c));
    };
    clickButton(w.eqMatchButton);
    EXPECT_EQ(w.eqDisplay->matchMode.get(), 1);
    EXPECT_FALSE(w.analyzerButton->enabled.get());
    clickButton(w.eqMatchButton);
    EXPECT_EQ(w.eqDisplay->matchMode.get(), 0);
    EXPECT_TRUE(w.analyzerButton->enabled.get());
}

TEST_F(Analyser, DisplayRangeAppliesAtOnceWhenTheWindowOpens)
{
    const float ranges[4] = {3.0f, 6.0f, 12.0f, 30.0f};
    for (int v = 0; v < 4; ++v) {
        // Set before the window is closed and reopened, so the new window finds the value already
        // in the model. The shown range is read without advancing the clock, which means it can't
        // be reached by a gradual change.
        g().displayRange.setValue(float(v), 0);
        close();
        open();
        EXPECT_EQ(win().eqDisplay->getShownRange(), ranges[v]);
        EXPECT_EQ(win().displayRangeButton->value.get(), v);
    }
}

} // namespace
