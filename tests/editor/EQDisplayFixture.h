// The EQ display on the headless window: the controller at the root's origin with the model's 24
// bands linked, the window's handle images, the fake animator, and helpers that script the mouse,
// the wheel and the model's notices the way a user and the host produce them.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/EQController.h"
#include "equaliser/EQBandDesign.h"
#include "framework/PluginState.h"
#include "gui/MemoryBitmap.h"
#include "gui/RootControl.h"
#include "tests/editor/BandValues.h"
#include "tests/window/WindowFixture.h"

namespace eqtest {

using editor::EQController;

// A magnitude spectrum the test sets; flat unless shaped.
struct ScriptedSpectrum : dsp::SpectrumSource {
    std::vector<float> bins = std::vector<float>(4096, 0.0f);
    std::uint32_t updates = 0;
    void lock() override {}
    void unlock() override {}
    const float* getSpectrum() override { return bins.data(); }
    std::int32_t getBinCount() override { return std::int32_t(bins.size()); }
    std::uint32_t getUpdateCount() override { return updates; }
    // A level in dB at every bin, then a smooth bump of peakDb at bin peak (width in bins).
    void shape(float db, int peak = -1, float peakDb = 0.0f, float width = 40.0f) {
        for (size_t b = 0; b < bins.size(); ++b) {
            float level = db;
            if (peak >= 0) {
                const float d = (float(b) - float(peak)) / width;
                level += peakDb * std::exp(-d * d);
            }
            bins[b] = std::pow(10.0f, level / 20.0f);
        }
        ++updates;
    }
};

struct EQDisplayFixture : windowtest::WindowFixture {
    static constexpr int kWidth = 780;
    static constexpr int kHeight = 400;
    EQController* eq = nullptr;
    std::vector<std::unique_ptr<window::SpectrumPlotter>> plotterStore;
    ScriptedSpectrum spectra[3];
    std::vector<int> selectionNotices;

    // The plotters go before the window: the display lets them go first.
    ~EQDisplayFixture() override {
        if (eq) eq->plotters.clear();
    }
    void SetUp() override {
        WindowFixture::SetUp();
        fakeAnimator();
        window->loadImages({"CurvePeak", "CurveSelect", "CurvePeakLabelL", "CurvePeakLabelR", "CurvePeakLabelM",
                            "CurvePeakLabelS", "ButtonSoloNormal", "ButtonSoloActive", "SoloBorder"});
        eq = new EQController(*window);
        eq->parent = ui->root;
        eq->setBounds(0, 0, kWidth, kHeight);
        eq->scaleHeight = 20;
        eq->linkModel(model);
        eq->setImages();
        eq->selectionChanged.addListener(this, &EQDisplayFixture::onSelection);
        eq->onParameterChanged(-1);
    }
    void onSelection(NotifyEvent::Argument) { selectionNotices.push_back(eq->selectedBand); }

    // Three analyser curves (pre, post, side chain); only the enabled ones show.
    void addPlotters(bool pre, bool post, bool side) {
        const bool on[3] = {pre, post, side};
        const gui::Color lines[3] = {gui::Color(120, 160, 255, 160), gui::Color(255, 255, 255, 200),
                                     gui::Color(255, 140, 60, 160)};
        for (int k = 0; k < 3; ++k) {
            auto p = std::make_unique<window::SpectrumPlotter>(*window, *eq, &spectra[k]);
            p->lineColor = lines[k];
            p->fillColor = gui::Color(lines[k].r, lines[k].g, lines[k].b, 40);
            p->enabled = on[k];
            eq->plotters.push_back(p.get());
            plotterStore.push_back(std::move(p));
        }
        eq->coloursCaptured = false;
        eq->onParameterChanged(-1);
    }
    // Steps every plotter until its curve settles on the scripted spectra.
    void settleSpectra() {
        for (int i = 0; i < 40; ++i) {
            for (ScriptedSpectrum& s : spectra) ++s.updates;
            for (auto& p : plotterStore) p->update(100);
        }
    }

    // Paints the display into a bitmap of its size, as a frame would.
    gui::MemoryBitmap& render() {
        frame.setSize(eq->getWidth(), eq->getHeight());
        frame.fillRect(frame.getBounds(), gui::Color(24, 28, 34, 255));
        gui::Canvas& canvas = frame.getCanvas();
        eq->paint(canvas);
        return frame;
    }
    gui::MemoryBitmap frame;

    // ---- the model
    equaliser::EQParameterSet& band(int b) { return *model.getBand(b); }
    EQController::Curve& curve(int b) { return eq->curve(b); }
    // Sets a band on the model as a preset would, then the window's notice.
    void setBand(int b, int shapeItem, float hz, float gainDb, float filterQ = 1.0f, int slope = 1,
                 int placement = 2, int state = 1) {
        editortest::setBandValues(band(b), shapeItem, hz, gainDb, filterQ, slope, placement, state);
        notice();
    }
    // The model's parameter notice, as the window forwards it.
    void notice() {
        ui->drain();
        eq->onParameterChanged(-1);
    }
    int undoCount() const { return model.getUndoHistory() ? model.getUndoHistory()->undoCount : 0; }
    int bandsInUse() const { return eq->countBandsInUse(); }

    // ---- the display's mapping
    float xOfHz(float hz) const { return eq->xOfLog2(std::log2(hz)); }
    int ix(float hz) const { return int(std::lround(xOfHz(hz))); }
    int iy(float db) const { return int(std::lround(eq->gainToY(db))); }
    gui::Point handle(int b) {
        curve(b).updateLayout();
        return gui::Point{curve(b).handleX, curve(b).handleY};
    }

    // ---- the user
    void move(gui::Point p, std::uint32_t mods = 0) { ui->root->routeMouseMove(p, mods); }
    void press(gui::Point p, std::uint32_t mods = 0, int button = gui::LeftButton) {
        move(p, mods);
        ui->root->routeMouseDown(button, p, mods | (button == gui::LeftButton ? gui::ModLeftButton : gui::ModRightButton));
    }
    void release(gui::Point p, std::uint32_t mods = 0, int button = gui::LeftButton) {
        ui->root->routeMouseUp(button, p, mods);
    }
    void click(gui::Point p, std::uint32_t mods = 0) {
        press(p, mods);
        release(p, mods);
    }
    void doubleClick(gui::Point p, std::uint32_t mods = 0) {
        click(p, mods);
        ui->advance(50);
        press(p, mods | gui::ModDoubleClick);
        release(p, mods);
    }
    // A press, moves in steps to the end point, a release.
    void drag(gui::Point from, gui::Point to, std::uint32_t mods = 0, int steps = 10) {
        press(from, mods);
        for (int i = 1; i <= steps; ++i)
            move(gui::Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps},
                 mods | gui::ModLeftButton);
        release(to, mods);
    }
    void wheel(gui::Point p, float notches, std::uint32_t mods = 0) {
        move(p, mods);
        ui->root->routeWheel(gui::WheelBegin, p, mods, {}, {});
        ui->root->routeWheel(gui::WheelStep, p, mods, gui::WheelVector{0.0f, notches}, gui::WheelVector{0.0f, notches});
        ui->root->routeWheel(gui::WheelEnd, p, mods, {}, {});
    }
    // The host's calls since mark of kind on index.
    int count(char kind, int32_t index, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < host.calls.size(); ++i) n += host.calls[i].kind == kind && host.calls[i].index == index;
        return n;
    }
};

} // namespace eqtest
