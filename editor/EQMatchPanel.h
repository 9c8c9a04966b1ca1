// The EQ Match panel over the analyser: record toggles for the post-EQ and side-chain spectra,
// the phase text, Match, Analyze, Finish and Cancel, and the slider that chooses how many fitted
// bands are written into the model. The phase is the EQ display's matchMode: 0 off, 1 measuring,
// 2 showing the match. [ui]
#pragma once
#include <memory>
#include <string>

#include "editor/EQMatchBands.h"
#include "editor/OrvellaInterface.h"
#include "foundation/NotifyEvent.h"
#include "gui/Button.h"
#include "gui/Color.h"
#include "gui/Image.h"
#include "gui/Switch.h"

namespace gui {
class Bitmap;
class MultiLabel;
class Timer;
}

namespace window {
class SpectrumPresenter;
}

namespace editor {

class OrvellaInterface::EQMatchPanel : public gui::Image {
public:
    enum ButtonIndex : int { InputButton = 0, SideChainButton = 1, MatchButton = 2, AnalyzeButton = 3, FinishButton = 4 };

    static constexpr gui::Color kCountColor{243, 175, 68, 255};
    static constexpr gui::Color kCutCountColor{171, 166, 173, 255};
    static constexpr gui::Color kNoFreeBandColor{233, 77, 77, 255};
    // Frames a spectrum needs before it counts as measured.
    static constexpr int kReadyFrames = 8;
    static constexpr int kFirstCheckMs = 2500;
    static constexpr int kCheckMs = 500;

    // Placed with the window's layout builder under its current parent; hidden until EQ Match
    // starts.
    explicit EQMatchPanel(OrvellaInterface& window);
    ~EQMatchPanel() override;

    void onButtonClicked(NotifyEvent::Argument sender);
    // matchMode or the grab mode changed.
    void onModeChanged();
    void updateState() { onModeChanged(); }
    void runMatch();
    void applyMatch(NotifyEvent::Argument = 0);
    int findFreeBand() const { return bands.findFreeBand(); }
    void updatePhaseText();
    void onTimer(NotifyEvent::Argument = 0);

    EQMatchBands& getBands() { return bands; }
    gui::Button& getButton(int i) { return *buttons[i]; }
    gui::Button& getCancelButton() { return *cancelButton; }
    gui::Switch& getSlider() { return *slider; }
    gui::MultiLabel& getCountLabel() { return *countLabel; }
    gui::MultiLabel& getPhaseLabel() { return *phaseLabel; }
    gui::Image& getPhaseImage() { return *phaseImage; }
    gui::Timer& getTimer() { return *timer; }
    // The icon shown: 11 the phase icon, 12 the warning.
    int getPhaseIconIndex() const { return phaseIconIndex; }

private:
    window::SpectrumPresenter& presenter(int k);
    int mode() const;
    void setMode(int m);
    void fadeTo(int alpha);

    EQMatchBands bands;
    gui::Button* buttons[5] = {};
    gui::Button* cancelButton = nullptr;
    gui::Image* phaseImage = nullptr;
    gui::MultiLabel* phaseLabel = nullptr;
    OrvellaInterface& window;
    editor::EQController& display;
    equaliser::OrvellaPlugin& model;
    gui::MultiLabel* countLabel = nullptr;
    gui::MultiLabel* inputLabel = nullptr;
    gui::MultiLabel* sideChainLabel = nullptr;
    gui::Switch* slider = nullptr;
    gui::Timer* timer = nullptr;
    int phaseIconIndex = 0;
};

} // namespace editor
