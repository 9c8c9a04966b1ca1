// The equaliser window on the headless window fixture.
#pragma once

#include "editor/OrvellaInterface.h"
#include "tests/window/WindowFixture.h"

namespace editortest {

struct EditorFixture : windowtest::WindowFixture {
    EditorFixture() { width = OrvellaInterface::kDesignWidth, height = OrvellaInterface::kDesignHeight; }
    GenericPluginInterface* createWindow(windowtest::HeadlessUserInterface* headless) override {
        return new OrvellaInterface(headless, &model, &host);
    }
    OrvellaInterface& win() { return static_cast<OrvellaInterface&>(*window); }
    // Opens again at another size.
    void reopen(int w, int h) {
        close();
        width = w, height = h;
        open();
    }
};

} // namespace editortest
