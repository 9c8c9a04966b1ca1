// The equaliser window with its animator on the fake clock, and scripted spectra for the EQ
// display's analyser curves.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/DisplaySources.h"
#include "editor/OrvellaPanels.h"
#include "gui/Animation.h"
#include "tests/editor/EditorFixture.h"
#include "tests/gui/FakeClock.h"
#include "window/displays/FrequencySpectrumDisplay.h"

namespace editortest {

// A spectrum that changes whenever the test says so.
class SteppedSpectrum : public SpectrumSource {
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
    editor::EQController& eq() { return *win().eqDisplay; }
    int state(int band) const { return int(std::lround(model.getBand(band)->state.getValue())); }
    int usedBands() const {
        int n = 0;
        for (int i = 0; i < 24; ++i) n += state(i) != 2;
        return n;
    }
};

} // namespace editortest
