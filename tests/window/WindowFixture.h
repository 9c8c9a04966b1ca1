// The window under test without a real window: a headless interface on the fake clock, the
// generated artwork as resources, the real equaliser model with a null host adapter and a host
// that echoes every edit back into the model as a real host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "framework/PluginParameter.h"
#include "gui/Animation.h"
#include "gui/FileDialogs.h"
#include "tests/gui/ArtworkImages.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"
#include "window/GenericPluginInterface.h"

namespace windowtest {

class HeadlessUserInterface;

// A file or folder chooser that answers from the interface's script and records how it was set up.
struct DialogRecord {
    std::string kind; // "open", "save", "folder"
    std::string filter, defaultExtension, initialFolder, title;
};

class ScriptedFileDialog : public gui::OpenSaveDialog {
public:
    ScriptedFileDialog(HeadlessUserInterface& ui, std::string kind) : ui(ui), kind(std::move(kind)) {}
    bool show() override;

private:
    HeadlessUserInterface& ui;
    std::string kind;
};

class ScriptedFolderDialog : public gui::SelectFolderDialog {
public:
    explicit ScriptedFolderDialog(HeadlessUserInterface& ui) : ui(ui) {}
    bool show() override;

private:
    HeadlessUserInterface& ui;
};

// The fake interface plus what a window test drives by hand: the posted messages and the event
// queues are drained by the test, message boxes answer from a script.
class HeadlessUserInterface : public guitest::FakeUserInterface {
public:
    using guitest::FakeUserInterface::FakeUserInterface;

    // Runs what the platform's message loop would: both queues, posted messages included.
    void drain() {
        drainQueue(getParameterQueue());
        drainQueue(getEventQueue());
    }
    bool showMessageBox(const std::string& text, int buttons) override {
        if (!answers.empty()) {
            messageAnswer = answers.front();
            answers.erase(answers.begin());
        }
        messageButtons.push_back(buttons);
        return guitest::FakeUserInterface::showMessageBox(text, buttons);
    }
    // Answers of the next message boxes, in order; then messageAnswer.
    std::vector<bool> answers;
    // The buttons of each message box shown, in order.
    std::vector<int> messageButtons;

    // File and folder dialogs: each takes the next answer, a chosen path or "" for a cancel (a
    // cancel when none is left), and is recorded.
    gui::OpenSaveDialog* createOpenDialog() override { return new ScriptedFileDialog(*this, "open"); }
    gui::OpenSaveDialog* createSaveDialog() override { return new ScriptedFileDialog(*this, "save"); }
    gui::SelectFolderDialog* createSelectFolderDialog() override { return new ScriptedFolderDialog(*this); }
    std::string nextDialogAnswer() {
        if (dialogAnswers.empty()) return std::string();
        std::string a = dialogAnswers.front();
        dialogAnswers.erase(dialogAnswers.begin());
        return a;
    }
    std::vector<std::string> dialogAnswers;
    std::vector<DialogRecord> dialogs;
};

inline bool ScriptedFileDialog::show() {
    ui.dialogs.push_back({kind, filter.get(), defaultExtension.get(), initialFolder.get(), std::string()});
    const std::string answer = ui.nextDialogAnswer();
    if (answer.empty()) return false;
    path = answer;
    return true;
}

inline bool ScriptedFolderDialog::show() {
    ui.dialogs.push_back({"folder", std::string(), std::string(), path.get(), title.get()});
    const std::string answer = ui.nextDialogAnswer();
    if (answer.empty()) return false;
    path = answer;
    return true;
}

// A host adapter that ignores everything but records the model's change reports (-1: a batch).
class NullAdapter : public framework::GenericPlugin::Adapter {
public:
    void controllerMappingChanged() override {}
    void latencyChanged() override {}
    void sendMidiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parameterChanged(int32_t index, bool) override {
        changes.push_back(index);
        changed.push_back(index);
    }
    // The same record under both names the tests use.
    std::vector<int32_t> changes, changed;
    void updateDisplay() override {}
    void exchangeDisplayData() override {}
};

// Records the gestures and writes every perform into the model.
class EchoHost : public window::GenericPluginInterface::InterfaceListener {
public:
    struct Call {
        char kind; // 'b', 'p', 'e'
        int32_t index;
        float value;
        bool operator==(const Call&) const = default;
    };
    explicit EchoHost(framework::GenericPlugin& model) : model(model) {}
    void beginEdit(int32_t index) override { calls.push_back({'b', index, 0.0f}); }
    void performEdit(int32_t index, float value) override {
        calls.push_back({'p', index, value});
        if (echo)
            if (framework::AbstractPluginParameter* p = model.getParameter(index))
                p->setValue(value, 0);
    }
    void endEdit(int32_t index) override { calls.push_back({'e', index, 0.0f}); }
    bool handleHostCommand(int32_t code) override {
        commands.push_back(code);
        return true;
    }
    bool requestResize(int32_t width, int32_t height) override {
        resizes.push_back({width, height});
        return acceptResize;
    }
    void showHostContextMenu(int32_t index, gui::Point point) override { contextMenus.push_back({index, point}); }

    // The gesture letters of one parameter, in order ("bppe").
    std::string gestures(int32_t index) const {
        std::string s;
        for (const Call& c : calls)
            if (c.index == index) s += c.kind;
        return s;
    }

    framework::GenericPlugin& model;
    std::vector<Call> calls;
    bool echo = true;
    std::vector<int32_t> commands;
    std::vector<std::pair<int32_t, int32_t>> resizes;
    std::vector<std::pair<int32_t, gui::Point>> contextMenus;
    bool acceptResize = true;
};

struct WindowFixture : ::testing::Test {
    guitest::ArtworkOpener artwork;
    equaliser::OrvellaPlugin model{2};
    NullAdapter adapter;
    EchoHost host{model};
    HeadlessUserInterface* ui = nullptr;
    std::unique_ptr<window::GenericPluginInterface> window;
    int width = 800, height = 600;

    WindowFixture() { model.setAdapter(&adapter); }
    ~WindowFixture() override {
        window.reset();
        model.setAdapter(nullptr);
    }
    void SetUp() override { open(); }

    void open() {
        ui = new HeadlessUserInterface(width, height);
        window.reset(createWindow(ui));
    }
    // The window a test opens, on the headless interface (which it takes over).
    virtual window::GenericPluginInterface* createWindow(HeadlessUserInterface* headless) {
        return new window::GenericPluginInterface(headless, &model, &host, "");
    }
    void close() {
        window.reset();
        ui = nullptr;
    }
    framework::AbstractPluginParameter* parameter(int32_t i) const { return model.getParameter(i); }
    // The window's animator; one is made when the window has none, its stopwatches on the fake
    // clock. Stopped, the test steps it; running, advance() steps it (25 steps per second).
    gui::Animator& fakeAnimator(bool running = true) {
        if (!window->getAnimator()) {
            auto* a = new gui::Animator(*ui);
            a->clockFactory = [u = ui] { return new guitest::FakeClock(*u); };
            a->rate = 25;
            window->setAnimator(a);
            a->running = running;
        }
        return *window->getAnimator();
    }
};

} // namespace windowtest
