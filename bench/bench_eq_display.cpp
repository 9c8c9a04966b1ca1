// The EQ display on the software canvas at the window's design size: a full repaint with 24 bands
// and 3 spectra, and one frame of a band drag (design, curve, sums and paint).
#include "bench/bench.h"

#include <cmath>
#include <memory>
#include <vector>

#include "editor/EQController.h"
#include "equaliser/OrvellaPlugin.h"
#include "gui/MemoryBitmap.h"
#include "tests/gui/ArtworkImages.h"
#include "tests/gui/FakeUserInterface.h"
#include "window/GenericPluginInterface.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace {

// Builds the EQ display around a plugin model, paints it into a bitmap in memory and times a
// repaint with warm caches, with every curve invalidated, during a band drag and without spectra.
// Scene owns the parts and sets them up in its constructor; its paint() is the unit of work in all
// four timings. Mouse events enter at the root of the fake user interface, and EchoHost writes the
// resulting edits back into the model. The adapter here ignores whatever the model reports, so no
// host work enters the figures.
class QuietAdapter : public GenericPlugin::Adapter {
public:
    void controllerMappingChanged() override {}
    void latencyChanged() override {}
    void sendMidiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parameterChanged(int32_t, bool) override {}
    void updateDisplay() override {}
    void exchangeDisplayData() override {}
};

// Writes every perform into the model, as a host does.
class EchoHost : public GenericPluginInterface::InterfaceListener {
public:
    explicit EchoHost(GenericPlugin& model) : model(model) {}
    void beginEdit(int32_t) override {}
    void performEdit(int32_t index, float value) override {
        // An index without a parameter gives null and is ignored.
        if (AbstractPluginParameter* p = model.getParameter(index)) p->setValue(value, 0);
    }
    void endEdit(int32_t) override {}
    // Only a reference, so the model must outlive the host. Scene ensures this by declaring model
    // first.
    GenericPlugin& model;
};

struct Spectrum : SpectrumSource {
    // The parentheses matter: they ask for 4096 elements, while braces would make a vector with
    // the single value 4096.
    std::vector<float> bins = std::vector<float>(4096);
    std::uint32_t updates = 0;
    // Builds amplitudes from a level in dB that starts at -30, falls by `tilt` dB per doubling of
    // b + 1 and ripples by 8 dB either way. With a tilt of 3, bin 1023 lies around -60 dB.
    explicit Spectrum(float tilt) {
        for (size_t b = 0; b < bins.size(); ++b)
            bins[b] = std::pow(10.0f, (-30.0f - tilt * std::log2(float(b + 1)) + 8.0f * std::sin(float(b) * 0.05f)) / 20.0f);
    }
    void lock() override {}
    void unlock() override {}
    const float* getSpectrum() override { return bins.data(); }
    std::int32_t getBinCount() override { return std::int32_t(bins.size()); }
    // Gives a new number on each call, so a reader that compares counts finds fresh data every
    // time.
    std::uint32_t getUpdateCount() override { return ++updates; }
};

// Members are built in the order declared and destroyed in reverse. The model therefore exists
// before the host that refers to it and outlives both the host and the adapter.
struct Scene {
    guitest::ArtworkOpener artwork;
    OrvellaPlugin model{2};
    QuietAdapter adapter;
    EchoHost host{model};
    guitest::FakeUserInterface* ui = new guitest::FakeUserInterface(850, 524);
    std::unique_ptr<GenericPluginInterface> window;
    editor::EQController* eq = nullptr;
    Spectrum spectra[3] = {Spectrum(2.0f), Spectrum(3.0f), Spectrum(4.0f)};
    std::vector<std::unique_ptr<window::SpectrumPlotter>> plotters;
    gui::MemoryBitmap frame;

    Scene() {
        model.setAdapter(&adapter);
        window = std::make_unique<GenericPluginInterface>(ui, &model, &host, "");
        window->loadImages({"CurvePeak", "CurveSelect", "CurvePeakLabelL", "CurvePeakLabelR", "CurvePeakLabelM",
                            "CurvePeakLabelS", "ButtonSoloNormal", "ButtonSoloActive", "SoloBorder"});
        eq = new editor::EQController(*window);
        eq->parent = ui->root;
        eq->setBounds(0, 0, 850, 524);
        eq->scaleHeight = 20;
        eq->linkModel(model);
        eq->setImages();
        for (int k = 0; k < 3; ++k) {
            auto p = std::make_unique<window::SpectrumPlotter>(*window, *eq, &spectra[k]);
            p->enabled = true;
            p->fillColor = gui::Color(255, 255, 255, 30);
            // The display keeps a plain pointer, while the `plotters` vector in Scene owns the
            // object.
            eq->plotters.push_back(p.get());
            plotters.push_back(std::move(p));
        }
        for (int b = 0; b < 24; ++b) {
            EQParameterSet& s = *model.getBand(b);
            // The parameter holds log2 of the frequency. The 24 bands are evenly spaced on that
            // scale from 25 Hz to 16 kHz, a factor of about 1.32 apart; band 12 lands near 728 Hz.
            s.frequency.setValue(std::log2(25.0f * std::pow(16000.0f / 25.0f, float(b) / 23.0f)), 0);
            // Gains cycle through -7.5 to 7.5 in steps of 2.5: band 12 gives (5 - 3) * 2.5 = 5.
            s.gain.setValue(float((b % 7) - 3) * 2.5f, 0);
            s.shape.setValue(float(b == 0 ? 2 : (b == 23 ? 4 : (b % 5 == 0 ? 1 : 0))), 0);
            s.slope.setValue(float(b == 0 || b == 23 ? 3 : 1), 0);
            // Bands 0, 6, 12 and 18 alternate between placements 0 and 1, and the others get 2.
            // The dragged band 12 has placement 0.
            s.stereoPlacement.setValue(float(b % 6 == 0 ? b / 6 % 2 : 2), 0);
            s.state.setValue(1.0f, 0);
        }
        // The values went straight into the model and the adapter passes nothing on, so the
        // display is told here, once for all bands.
        eq->onParameterChanged(-1);
        for (int i = 0; i < 20; ++i)
            for (auto& p : plotters) p->update(40);
        frame.setSize(850, 524);
    }
    ~Scene() {
        // The plotters are components of the window's interface: they go before it.
        eq->plotters.clear();
        plotters.clear();
        // The window holds pointers to the model and the host, so it goes while both still exist.
        window.reset();
        // The adapter is destroyed before the model, so the model must let go of it first.
        model.setAdapter(nullptr);
    }
    void paint() {
        // Clears the previous frame. This fill is part of every paint time printed below.
        frame.fillRect(frame.getBounds(), gui::Color(24, 28, 34, 255));
        eq->paint(frame.getCanvas());
        bench::keep(frame.getPixels()[1000]);
    }
};

} // namespace

BENCHMARK_FIGURES("EQ display: repaint and band drag, 850 x 524, software canvas") {
    Scene scene;
    // An untimed first paint, so the cached figure does not include filling the caches.
    scene.paint();
    const double cached = bench::secondsPerCall([&] { scene.paint(); }, 20);
    const double cold = bench::secondsPerCall(
        [&] {
            scene.eq->invalidateAllCurves();
            scene.paint();
        },
        10);
    // A drag of band 12 (a Bell in the middle), one pixel per frame up and down.
    editor::EQController& eq = *scene.eq;
    // Refreshes the handle position before it is read. The copy in h then stays fixed while the
    // drag moves the handle.
    eq.curve(12).updateLayout();
    const gui::Point h{eq.curve(12).handleX, eq.curve(12).handleY};
    scene.ui->root->routeMouseMove(h, 0);
    scene.ui->root->routeMouseDown(gui::LeftButton, h, gui::ModLeftButton);
    // This first move with the button held happens outside the timing, so the loop measures a drag
    // already under way.
    scene.ui->root->routeMouseMove({h.x, h.y - 6}, gui::ModLeftButton);
    int step = 0;
    const double drag = bench::secondsPerCall(
        [&] {
            ++step;
            // Positions are offsets from the fixed h, so they never drift. Step 13 lies 5 pixels
            // right and 19 up; x wraps after 8 steps and y after 16.
            scene.ui->root->routeMouseMove({h.x + (step & 7), h.y - 6 - (step & 15)}, gui::ModLeftButton);
            scene.paint();
        },
        20);
    // Ends the drag, so the repaints without spectra are not timed with a button held.
    scene.ui->root->routeMouseUp(gui::LeftButton, {h.x, h.y - 6}, 0);
    for (auto* p : scene.eq->plotters) p->enabled = false;
    // Times the whole repaint with the plotters off. The spectra's own cost is the cached figure
    // minus this one.
    const double noSpectra = bench::secondsPerCall([&] { scene.paint(); }, 20);
    for (auto* p : scene.eq->plotters) p->enabled = true;
    std::printf("  full repaint, cached responses  %8.3f ms\n", cached * 1e3);
    std::printf("    of which without the spectra  %8.3f ms\n", noSpectra * 1e3);
    std::printf("  full repaint, every band redone %8.3f ms\n", cold * 1e3);
    std::printf("  band drag frame (move + paint)  %8.3f ms  (one 60 Hz frame: 16.7 ms)\n", drag * 1e3);
}
