// Displays living in a window: closing the window while they animate leaves nothing behind.
#include "window/displays/FrequencyGainDisplay.h"
#include "window/displays/LevelMeter.h"

#include "tests/window/WindowFixture.h"

namespace {

// Builds a level meter, a peak label and a gain display under the window's root, animates them for
// one step and closes the window with all of them still attached, a hundred times over.
struct DisplayLifetime : windowtest::WindowFixture {};

TEST_F(DisplayLifetime, WindowClosesWhileEveryDisplayAnimates) {
    for (int cycle = 0; cycle < 100; ++cycle) {
        gui::Animator& animator = fakeAnimator();
        auto* style = new window::LevelMeterDisplay::Style(*ui);
        auto* meter = new window::LevelMeterDisplay(style, &animator);
        meter->parent = ui->root;
        auto* peak = new window::LevelPeakLabel(*ui, &animator);
        peak->parent = ui->root;
        auto* display = new window::FrequencyGainDisplay(*window);
        display->parent = ui->root;
        display->setBounds(0, 0, 300, 150);
        auto* plotter = new window::SpectrumPlotter(*window, *display, nullptr);
        display->plotters.push_back(plotter);
        plotter->enabled = true;
        display->gainRange = 6.0f;
        ui->advance(40);
        animator.step();
        // The controls hang on ui->root and are not deleted here, so close() meets them still
        // animating; open() readies the window for the next cycle.
        close();
        open();
    }
}

} // namespace
