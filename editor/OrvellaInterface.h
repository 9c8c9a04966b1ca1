// The equaliser's editor window: the EQ display over the analyser, the floating band panel, the
// top and bottom bars, the output and analyser panels, the piano strip, the level meter and the
// EQ Match panel, built for the model's interface size and laid out again for every other size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "editor/EQController.h"
#include "equaliser/OrvellaPlugin.h"
#include "gui/Button.h"
#include "gui/Color.h"
#include "gui/Knob.h"
#include "gui/Light.h"
#include "gui/PopupButton.h"
#include "gui/Switch.h"
#include "window/VeltranePluginInterface.h"
#include "window/displays/LevelMeter.h"

namespace gui {
class Animation;
class Menu;
class ControlBar;
class Image;
class Label;
class LevelButton;
class Light;
class MoveAnimation;
class SelectButton;
class Shape;
class ToggleButton;
}

namespace window {
class FrequencyGainDisplay;
class PianoDisplay;
class SpectrumPlotter;
}

namespace editor {

// The Analyzer button of the bottom bar: its top 8 rows let the pointer through.
class AnalyzerButton : public gui::PopupButton {
public:
    using gui::PopupButton::PopupButton;
    int getAlphaAt(gui::Point point) override;
};

class OrvellaInterface : public window::VeltranePluginInterface {
public:
    class GainQKnob;
    class EQMatchPanel;
    class BandControlsContainer;
    class OrvellaPianoDisplay;

    // The EQ display's type (the band editor derives from the gain display).
    using EQDisplay = editor::EQController;

    // The design size the builders place their controls in.
    static constexpr int kDesignWidth = 850;
    static constexpr int kDesignHeight = 524;
    // The strip at the right that the level meter takes from the EQ display.
    static constexpr int kMeterStripWidth = 28;
    // The Output button's left part that drags Gain Scale.
    static constexpr int kGainScaleZone = 42;

    // Takes ownership of the user interface.
    OrvellaInterface(gui::UserInterface* userInterface, equaliser::OrvellaPlugin* model, InterfaceListener* listener);
    ~OrvellaInterface() override;

    // Band i's colour on the display and the band panel.
    static gui::Color bandColor(int band);

    // Shared clicked handler of the window's own buttons.
    void onButtonClicked(NotifyEvent::Argument sender);
    void onPanelEntered(NotifyEvent::Argument sender);
    void onPanelExited(NotifyEvent::Argument sender);
    void toggleAutoAdjustDisplayRange();
    void onPanelMoveFinished(NotifyEvent::Argument = 0);
    // The band panel's delete, split, previous/next band and Gain-Q buttons.
    void onBandButtonClicked(NotifyEvent::Argument sender);

    // GenericPluginInterface
    int32_t getParameterIndexAt(gui::Point point) override;
    void onParameterChanged(int32_t index) override;
    void onStatesChanged() override;
    void storeExtraState() override;
    void onDisplayLayoutChanged() override;
    // After a size or full-screen change.
    void onLayoutChanged() override;
    void renderBackground() override;
    void buildHelpMenu(NotifyEvent::Argument = 0) override;
    void extendComponentPresetMenu(int32_t collection, int32_t item, gui::Menu& menu) override;

    // ParameterValueDisplay::Listener
    bool parseValueText(window::ParameterValueDisplay& display, int item, const std::string& text, float& value) override;
    void setValue(window::ParameterValueDisplay& display, int item, float value) override;
    void placeValueDisplay(window::ParameterValueDisplay& display) override;

    // Handlers on the EQ display.
    void onGrabModeChanged(NotifyEvent::Argument = 0);
    void onSelectionChanged(NotifyEvent::Argument argument);
    void onSelectionCentreChanged(NotifyEvent::Argument = 0);
    void onDisplayRangeChanged(NotifyEvent::Argument = 0);

    // Band panel binding, enabling and placement.
    void updateBandControls();
    void updateBandPanelVisibility();
    void placeBandPanel(bool animate);
    // Indicators and layout passes.
    void updateAnalyzerIndicator();
    void updateOutputButtons();
    void saveAnalyzerAsDefault();
    void layoutHorizontal();
    // The popup panels over their buttons; after every layout of the bottom bar as well.
    void centrePopupPanels(NotifyEvent::Argument = 0);
    void layoutVertical();
    void layoutLevelMeter();
    void showPianoDisplay(bool animate);

    // What the vertical pass computes for a root height H and an EQ display height h.
    struct VerticalLayout {
        int extra = 0;           // (H - 524) / 8 within 0 .. 30
        int gainBottomInset = 0;
        int levelGridStep = 10;
        int referenceLevel = 0;  // the level on the lowest gain line
        int bottomLevel = 0;
        int plotBottomInset = 0;
        int panelY = 0;
        int eqMatchY = 0;
        int pianoHeight = 0;
    };
    // range: "Analyzer Range" 0 60 dB, 1 90 dB, 2 120 dB; m, t, s the display's margin, plot top
    // inset and scale height.
    static VerticalLayout computeVerticalLayout(int H, int h, int range, bool piano, int m, int t, int s);
    const VerticalLayout& getVerticalLayout() const { return lastVerticalLayout; }

    equaliser::OrvellaPlugin& getOrvella() const { return *orvella; }
    equaliser::OrvellaSettings& getOrvellaSettings() const;
    dsp::RealTimeFrequencyAnalyzer& getAnalyser() { return analyser; }
    gui::Button::Style& getButtonStyle(int i) { return *buttonStyles[size_t(i)]; }
    gui::Knob::Style& getKnobStyle(int i) { return *knobStyles[size_t(i)]; }
    gui::Switch::Style& getSliderStyle() { return *sliderStyle; }
    const std::vector<gui::Control*>& getStereoOnlyControls() const { return stereoOnly; }
    const std::vector<gui::Control*>& getMonoOnlyControls() const { return monoOnly; }
    int getLastShownBand() const { return lastShownBand; }
    gui::MoveAnimation* getPanelMoveAnimation() const { return panelMoveAnimation; }

    // The builders, in the order the constructor runs them.
    void createStyles();
    void createEqDisplay();
    void createLevelMeter();
    void createPianoDisplay();
    void createBandControls();
    void createBottomBar();
    void createTopBar();
    void createAnalyzerPanel();
    void createOutputPanel();

    // ---- EQ display (createEqDisplay)
    EQDisplay* eqDisplay = nullptr;
    std::array<window::SpectrumPlotter*, 3> plotters{};

    // ---- level meter, piano (createLevelMeter, createPianoDisplay)
    window::LevelMeterDisplay* levelMeter = nullptr;
    window::LevelPeakLabel* peakLabel = nullptr;
    window::PianoDisplay* pianoDisplay = nullptr;
    gui::ToggleButton* pianoRollButton = nullptr;

    // ---- band panel (createBandControls)
    BandControlsContainer* bandPanel = nullptr;
    gui::Knob* frequencyKnob = nullptr;
    gui::Knob* gainKnob = nullptr;
    gui::Knob* qKnob = nullptr;
    gui::SelectButton* shapeButton = nullptr;
    gui::SelectButton* slopeButton = nullptr;
    gui::ToggleButton* leftPlacementButton = nullptr;
    gui::ToggleButton* enableButton = nullptr;
    gui::Button* deleteButton = nullptr;
    gui::Button* previousBandButton = nullptr;
    gui::Button* nextBandButton = nullptr;
    gui::ToggleButton* rightPlacementButton = nullptr;
    gui::ToggleButton* bothPlacementButton = nullptr;
    gui::Button* splitButton = nullptr;
    gui::ToggleButton* gainQButton = nullptr;
    gui::Image* bandLabelsImage = nullptr;
    gui::Label* bandNumberLabel = nullptr;
    gui::Image* monoLabel = nullptr;

    // ---- bottom bar (createBottomBar)
    gui::Image* bottomBarImage = nullptr;
    gui::Image* bottomBarRightEnd = nullptr;
    gui::ControlBar* bottomControlBar = nullptr;
    gui::Light* midiLight = nullptr;
    gui::Button* midiLearnButton = nullptr;
    gui::Button* midiMenuButton = nullptr;
    gui::SelectButton* processingModeButton = nullptr;
    gui::SelectButton* resolutionButton = nullptr;
    gui::Label* resolutionSeparator = nullptr;
    gui::SelectButton* channelModeButton = nullptr;
    gui::Label* channelModeLabel = nullptr;
    AnalyzerButton* analyzerButton = nullptr;
    gui::Label* analyzerLabel = nullptr;
    gui::Shape* analyzerStrip = nullptr;
    gui::PopupButton* outputButton = nullptr;
    std::array<gui::Shape*, 4> outputStrips{};
    gui::SelectButton* interfaceSizeButton = nullptr;

    // ---- top bar (createTopBar)
    gui::Image* logoBar = nullptr;
    gui::ControlBar* topControlBar = nullptr;
    gui::Button* undoButton = nullptr;
    gui::Button* redoButton = nullptr;
    gui::Button* compareButton = nullptr;
    gui::Button* copyButton = nullptr;
    gui::Button* previousPresetButton = nullptr;
    gui::Button* presetsButton = nullptr;
    gui::Button* nextPresetButton = nullptr;
    gui::Button* helpButton = nullptr;
    gui::ToggleButton* fullScreenButton = nullptr;

    // ---- analyser panel (createAnalyzerPanel)
    gui::Image* analyzerPanel = nullptr;
    std::array<gui::ToggleButton*, 3> spectrumButtons{};
    std::array<gui::SelectButton*, 4> analyzerSettingButtons{};
    std::array<gui::Label*, 4> analyzerSettingLabels{};
    gui::ToggleButton* freezeButton = nullptr;
    gui::ToggleButton* spectrumGrabButton = nullptr;
    gui::Button* eqMatchButton = nullptr;

    // ---- output panel (createOutputPanel)
    gui::SelectButton* displayRangeButton = nullptr;
    EQMatchPanel* eqMatchPanel = nullptr;
    gui::Image* outputPanel = nullptr;
    gui::Knob* outputLevelKnob = nullptr;
    gui::Knob* outputPanKnob = nullptr;
    gui::Knob* monoLevelKnob = nullptr;
    gui::LevelButton* gainScaleButton = nullptr;
    std::array<gui::ToggleButton*, 4> outputToggles{};
    gui::ToggleButton* outputLevelMeterButton = nullptr;

protected:
    window::AbstractMidiLearnController* createMidiLearnController() override;

private:
    // The layout builder at the root, origin (0, 0): where every builder starts.
    window::LayoutBuilder& startBuilder();
    // A select button placed with the animator, width given; items of the parameter when set.
    gui::SelectButton* createSelectButton(int x, int y, int width, gui::Button::Style* style,
                                          framework::AbstractPluginParameter* choices);
    // Leaves the model and releases what the tree's controls point at.
    void teardown();
    void refreshOutputCaption();
    void refreshAnalyzerCaption();
    void refreshProcessingMode();
    bool isMono() const;

    equaliser::OrvellaPlugin* orvella;
    dsp::RealTimeFrequencyAnalyzer analyser;
    gui::MoveAnimation* panelMoveAnimation = nullptr;
    int lastShownBand = -1;
    VerticalLayout lastVerticalLayout;
    std::array<std::unique_ptr<gui::Button::Style>, 9> buttonStyles;
    std::array<std::unique_ptr<gui::Knob::Style>, 3> knobStyles;
    std::unique_ptr<gui::Switch::Style> sliderStyle;
    std::unique_ptr<gui::Button::Style> pianoRollStyle;
    std::unique_ptr<window::LevelMeterDisplay::Style> levelMeterStyle;
    std::vector<gui::Control*> stereoOnly;
    std::vector<gui::Control*> monoOnly;
    std::vector<std::unique_ptr<window::SpectrumPlotter>> ownedPlotters;
};

} // namespace editor
