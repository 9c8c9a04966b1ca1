// The window under test without a real window: a headless interface on the fake clock, the
// generated artwork as resources, the real equaliser model with a null host adapter and a host
// that echoes every edit back into the model as a real host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "framework/PluginParameter.h"
#include "gui/Animation.h"
#include "tests/gui/ArtworkImages.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"
#include "window/GenericPluginInterface.h"

namespace windowtest {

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
        return guitest::FakeUserInterface::showMessageBox(text, buttons);
    }
    // Answers of the next message boxes, in order; then messageAnswer.
    std::vector<bool> answers;
};

// A host adapter that ignores everything but records the model's change reports (-1: a batch).
class NullAdapter : public GenericPlugin::Adapter {
public:
    void controllerMappingChanged() override {}
    void latencyChanged() override {}
    void sendMidiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parameterChanged(int32_t index, bool) override { changes.push_back(index); }
    std::vector<int32_t> changes;
    void updateDisplay() override {}
    void exchangeDisplayData() override {}
};

// Records the gestures and writes every perform into the model.
class EchoHost : public GenericPluginInterface::InterfaceListener {
public:
    struct Call {
        char kind; // 'b', 'p', 'e'
        int32_t index;
        float value;
        bool operator==(const Call&) const = default;
    };
    explicit EchoHost(GenericPlugin& model) : model(model) {}
    void beginEdit(int32_t index) override { calls.push_back({'b', index, 0.0f}); }
    void performEdit(int32_t index, float value) override {
        calls.push_back({'p', index, value});
        if (echo)
            if (AbstractPluginParameter* p = model.getParameter(index))
                p->setValue(value, 0);
    }
    void endEdit(int32_t index) override { calls.push_back({'e', index, 0.0f}); }

    // The gesture letters of one parameter, in order ("bppe").
    std::string gestures(int32_t index) const {
        std::string s;
        for (const Call& c : calls)
            if (c.index == index) s += c.kind;
        return s;
    }

    GenericPlugin& model;
    std::vector<Call> calls;
    bool echo = true;
};

struct WindowFixture : ::testing::Test {
    guitest::ArtworkOpener artwork;
    OrvellaPlugin model{2};
    NullAdapter adapter;
    EchoHost host{model};
    HeadlessUserInterface* ui = nullptr;
    std::unique_ptr<GenericPluginInterface> window;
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
    virtual GenericPluginInterface* createWindow(HeadlessUserInterface* headless) {
        return new GenericPluginInterface(headless, &model, &host, "");
    }
    void close() {
        window.reset();
        ui = nullptr;
    }
    AbstractPluginParameter* parameter(int32_t i) const { return model.getParameter(i); }
    // The window's animator, running on the fake clock (advance() steps it).
    gui::Animator& fakeAnimator() {
        if (!window->getAnimator()) {
            auto* a = new gui::Animator(*ui);
            a->clockFactory = [u = ui] { return new guitest::FakeClock(*u); };
            a->rate = 25;
            window->setAnimator(a);
            a->running = true;
        }
        return *window->getAnimator();
    }
};

} // namespace windowtest
