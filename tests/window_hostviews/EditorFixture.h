// The editors over the real plug-in objects in this process: a VST 2.4 host callback that
// records what the editor asks of the host, the generated artwork as images, and the host's
// own top-level window.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/vst2/Vst2PluginAdapter.h"
#include "testhost/windows/EditorFrame.h"
#include "tests/gui/ArtworkImages.h"
#include "window/hostviews/EditorWindow.h"
#include "window/hostviews/GenericEditorWindow.h"
#include "window/hostviews/Vst2WindowsEditor.h"

namespace editortest {

// Runs the VST 2.4 editor against a recording host inside the test process. Vst2EditorTest
// installs a factory that makes RecordingVst2Editor objects, then builds an adapter whose host
// callback lands in whichever FakeVst2Host is current, where requests are kept as HostCall
// entries. Static state links the parts: the current host, and the window factory and graphics
// mode that the editor factory reads, so these have to be set before the adapter is made. Tests
// play the host through dispatch, then look at the recorded calls, the fallback count and the real
// child window.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    std::string text;
};

// The host of the adapters made while it is current.
class FakeVst2Host {
public:
    FakeVst2Host() { current() = this; }
    // Clears the pointer without checking whose it is, so only one host should be alive at a time.
    ~FakeVst2Host() { current() = nullptr; }

    static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float) {
        FakeVst2Host* host = current();
        // Answered before the host is looked up: the version is available with no current host and
        // does not appear in calls.
        if (opcode == audioMasterVersion) return 2400;
        if (!host) return 0;
        const std::string text = opcode == audioMasterCanDo && ptr ? static_cast<const char*>(ptr) : "";
        host->calls.push_back({opcode, index, value, text});
        switch (opcode) {
        // canSizeWindow goes out as it stands: 1 is yes, 0 is don't know, -1 is no. A question
        // about another ability gets 0.
        case audioMasterCanDo: return text == "sizeWindow" ? host->canSizeWindow : 0;
        case audioMasterSizeWindow: return host->sizeWindowAnswer ? 1 : 0;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit: return 1;
        default: return 0;
        }
    }
    static FakeVst2Host*& current() {
        static FakeVst2Host* host = nullptr;
        return host;
    }
    std::vector<HostCall> callsOf(VstInt32 opcode) const {
        std::vector<HostCall> out;
        for (const HostCall& c : calls)
            if (c.opcode == opcode) out.push_back(c);
        return out;
    }

    std::vector<HostCall> calls;
    VstIntPtr canSizeWindow = 1;
    bool sizeWindowAnswer = true;
};

// The editor with the host-window fallback recorded instead of done (unless asked to).
class RecordingVst2Editor : public window::Vst2WindowsEditor {
public:
    using window::Vst2WindowsEditor::Vst2WindowsEditor;
    int fallbacks = 0;
    bool realFallback = false;

protected:
    void resizeHostWindows(int32_t width, int32_t height) override {
        // Counted before realFallback is read, so the count rises whether or not the windows are
        // really resized.
        ++fallbacks;
        if (realFallback) window::Vst2WindowsEditor::resizeHostWindows(width, height);
    }
};

inline window::GenericPluginInterface* createGenericWindow(gui::UserInterface* ui, framework::GenericPlugin* model,
                                                           window::GenericPluginInterface::InterfaceListener* listener) {
    return new window::GenericEditorWindow(ui, model, listener);
}

// A window that cannot be built, as when a resource is missing.
inline window::GenericPluginInterface* createFailingWindow(gui::UserInterface* ui, framework::GenericPlugin* model,
                                                           window::GenericPluginInterface::InterfaceListener* listener) {
    // The base window is fully built before the throw, so unwinding runs its destructor. Tests can
    // then check that a half-finished open leaves no window and no listener behind.
    std::unique_ptr<window::GenericPluginInterface> w(new window::GenericPluginInterface(ui, model, listener, std::string()));
    throw std::runtime_error("Resource not found");
}

// Static because createRecordingEditor receives only the adapter and has no other way to learn
// which window a test wants.
struct FactoryChoice {
    static window::ProductWindowFactory& window() {
        static window::ProductWindowFactory f = &createGenericWindow;
        return f;
    }
    static int& graphicsMode() {
        static int mode = 0;
        return mode;
    }
};

inline AEffEditor* createRecordingEditor(hosts::Vst2PluginAdapter* adapter) {
    return new RecordingVst2Editor(adapter, FactoryChoice::window(), FactoryChoice::graphicsMode());
}

class Vst2EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        hosts::Vst2PluginAdapter::setEditorFactory(&createRecordingEditor);
        remake(&createGenericWindow);
    }
    // A new effect whose editor builds its window with factory.
    void remake(window::ProductWindowFactory factory) {
        FactoryChoice::window() = factory;
        FactoryChoice::graphicsMode() = 0;
        // The old adapter goes first. Assigning straight over it would build the new one while the
        // old one was still alive.
        adapter.reset();
        adapter = std::make_unique<hosts::Vst2PluginAdapter>(&FakeVst2Host::callback, 0, "test");
        ASSERT_TRUE(adapter->isReady());
        // Has to be fetched again after each remake, since the pointer belongs to the adapter just
        // replaced.
        effect = adapter->getAeffect();
    }
    void TearDown() override {
        // The adapter is null here when a test has handed it to effClose. Otherwise the window is
        // closed while its model still exists.
        if (adapter && adapter->getEditor()) adapter->getEditor()->close();
        adapter.reset();
        hosts::Vst2PluginAdapter::setEditorFactory(nullptr);
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    // The cast holds because SetUp installs createRecordingEditor before the first adapter is
    // made.
    RecordingVst2Editor* editor() const { return static_cast<RecordingVst2Editor*>(adapter->getEditor()); }
    HWND pluginWindow() const { return editor() ? window::hostviews::getWindowHandle(editor()->getWindow()) : nullptr; }

    guitest::ArtworkOpener images;
    // Declared before adapter, so the callback finds a current host while the adapter is being
    // built and destroyed.
    FakeVst2Host host;
    std::unique_ptr<hosts::Vst2PluginAdapter> adapter;
    AEffect* effect = nullptr;
};

} // namespace editortest
