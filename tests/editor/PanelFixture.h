// The equaliser window with its animator on the fake clock, and scripted spectra for the EQ
// display's analyser curves.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/DisplaySources.h"
#include "editor/OrvellaPanels.h"
#include "equaliser/EQParameterSet.h"
#include "gui/Animation.h"
#include "gui/RootControl.h"
#include "tests/editor/BandValues.h"
#include "tests/editor/EditorFixture.h"
#include "tests/gui/FakeClock.h"
#include "window/displays/AnalyserDisplay.h"

namespace editortest {

// A spectrum that changes whenever the test says so.
class SteppedSpectrum : public dsp::SpectrumSource {
public:
    void lock() override {}
    void unlock() override {}
    const float* getSpectrum() override { return values.data(); }
    std::int32_t getBinCount() override { return 512; }
    std::uint32_t getUpdateCount() override { return count; }
    std::uint32_t count = 0;
    std::vector<float> values = std::vector<float>(1024, 0.01f);
};

struct PanelFixture : EditorFixture {
    SteppedSpectrum spectra[3];

    void SetUp() override {
        EditorFixture::SetUp();
        gui::Animator* a = window->getAnimator();
        a->clockFactory = [u = ui] { return new guitest::FakeClock(*u); };
        a->running = true;
        for (int k = 0; k < 3; ++k) win().plotters[size_t(k)]->getPresenter().setSource(&spectra[k]);
    }
    // Lets the animations and timers run for ms on the fake clock.
    void settle(int ms = 1000) {
        ui->advance(std::uint64_t(ms));
        ui->drain();
    }
    // frames new spectra of the post-EQ and side-chain curves, one display step each.
    void feed(int frames, bool post = true, bool side = true) {
        for (int f = 0; f < frames; ++f) {
            if (post) ++spectra[1].count;
            if (side) ++spectra[2].count;
            for (window::SpectrumPlotter* p : win().plotters) p->update(40);
        }
    }
    void click(gui::Button& b) { b.clicked.notify(reinterpret_cast<NotifyEvent::Argument>(&b)); }

    // ---- the model
    // Sets a band as a preset would; the window hears of it through the model's notice.
    void setBand(int b, int shapeItem, float hz, float gainDb, float filterQ = 1.0f, int slope = 1,
                 int placement = 2, int state = 1) {
        setBandValues(*model.getBand(b), shapeItem, hz, gainDb, filterQ, slope, placement, state);
        ui->drain();
    }
    float hz(int band) const { return std::exp2(model.getBand(band)->frequency.getValue()); }

    // ---- the user, in root coordinates
    void move(gui::Point p, std::uint32_t mods = 0) { ui->root->routeMouseMove(p, mods); }
    void press(gui::Point p, std::uint32_t mods = 0) {
        move(p, mods);
        ui->root->routeMouseDown(gui::LeftButton, p, mods | gui::ModLeftButton);
    }
    void release(gui::Point p, std::uint32_t mods = 0) {
        ui->root->routeMouseUp(gui::LeftButton, p, mods);
        ui->drain();
    }
    void clickAt(gui::Point p, std::uint32_t mods = 0) {
        press(p, mods);
        release(p, mods);
    }
    // A band's handle on the EQ display, in root coordinates.
    gui::Point handle(int b) {
        editor::EQController::Curve& c = eq().curve(b);
        c.updateLayout();
        return eq().getRootOffset() + gui::Point{c.handleX, c.handleY};
    }
    // Selects the band as a click on its handle does (Ctrl adds it to the selection).
    void select(int b, bool add = false) {
        clickAt(handle(b), add ? std::uint32_t(gui::ModCtrl) : 0u);
        // Past the double-click time, so that the next click is a click of its own.
        settle(600);
    }
    editor::EQController& eq() { return *win().eqDisplay; }
    int state(int band) const { return int(std::lround(model.getBand(band)->state.getValue())); }
    int usedBands() const {
        int n = 0;
        for (int i = 0; i < 24; ++i) n += state(i) != 2;
        return n;
    }
};

} // namespace editortest
