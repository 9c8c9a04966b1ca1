// The equaliser window on the headless window fixture.
#pragma once

#include "editor/OrvellaInterface.h"
#include "tests/window/WindowFixture.h"

namespace editortest {

struct EditorFixture : windowtest::WindowFixture {
    // The window's settings live in the process's settings store: every test starts from the
    // defaults.
    EditorFixture() {
        width = editor::OrvellaInterface::kDesignWidth, height = editor::OrvellaInterface::kDesignHeight;
        restoreDefaults();
    }
    // ... and leaves them so: the store is the user's registry under wine, which the later test
    // programs of the run read.
    ~EditorFixture() override { restoreDefaults(); }
    void restoreDefaults() {
        settings().gainQInteraction = false;
        settings().pianoRoll = false;
        settings().showOutputLevelMeter = true;
        if (auto* shared = static_cast<equaliser::OrvellaSharedSettings*>(framework::GenericPlugin::getSharedSettings()))
            shared->autoAdjustDisplayRange = true;
    }
    equaliser::OrvellaSettings& settings() { return *static_cast<equaliser::OrvellaSettings*>(model.getSettings()); }
    window::GenericPluginInterface* createWindow(windowtest::HeadlessUserInterface* headless) override {
        return new editor::OrvellaInterface(headless, &model, &host);
    }
    editor::OrvellaInterface& win() { return static_cast<editor::OrvellaInterface&>(*window); }
    // Opens again at another size.
    void reopen(int w, int h) {
        close();
        width = w, height = h;
        open();
    }
};

} // namespace editortest
