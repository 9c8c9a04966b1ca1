// Knobs with the generated knob art, placed on the window's root.
#pragma once

#include "gui/Knob.h"
#include "tests/window/WindowFixture.h"

namespace windowtest {

// Adds one knob style and a knob factory to the window fixture, so that tests can press and drag
// controls at known positions on the interface's root.
struct KnobFixture : WindowFixture {
    gui::Knob::Style* style = nullptr;

    void SetUp() override {
        // The base opens the window and creates ui, on which the style is built, so it has to run
        // first.
        WindowFixture::SetUp();
        makeStyle();
    }
    void makeStyle() {
        style = new gui::Knob::Style(*ui);
        style->loadImages("KnobOuterBackNormal.png", "KnobOuterOverlayNormal.png", "KnobOuterBackActive.png",
                          "KnobOuterOverlayActive.png", "KnobOuterOverlayRotate.png", "KnobOuterOverlayDown.png");
    }
    gui::Knob* knobAt(int x, int y) {
        auto* knob = new gui::Knob(*ui, *style, new guitest::FakeClock(*ui));
        knob->parent = ui->root;
        knob->setPosition(x, y);
        knob->accelerate = false;
        return knob;
    }
    framework::AbstractPluginParameter* gain(int band) const { return &model.getBand(band)->gain; }
};

} // namespace windowtest
