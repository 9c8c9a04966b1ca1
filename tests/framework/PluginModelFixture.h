/*
 * Supplies a concrete plug-in model, an adapter and a listener that record what they are told, and
 * a gtest fixture that joins them. A parameter change passes through the GenericPlugin base to the
 * adapter and the listener, which store it in public members for the test to compare. Counts of
 * the shared-object hooks are static and guarded by a mutex, since tests create models on several
 * threads. The fixture detaches the listener before it destroys the model.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AsyncEventQueue.h"
#include "foundation/CriticalSection.h"
#include "foundation/VersionInfo.h"
#include "framework/GenericPlugin.h"
#include "framework/PluginParameter.h"
#include "framework/PluginState.h"

// A small plug-in model: four float parameters 0..1 with defaults 0, 0.25, 0.5, 0.75.
class TestPlugin : public framework::GenericPlugin {
public:
    static constexpr int32_t kParameterCount = 4;

    // Calls to the shared-object hooks, over the whole process.
    static inline std::mutex countLock;
    static inline int createCount = 0;
    static inline int destroyCount = 0;
    static inline int saveMapCount = 0;
    // The counts carry over from one test to the next, so a test that expects exact numbers calls
    // this before making its first model.
    static void resetCounts()
    {
        std::lock_guard<std::mutex> guard(countLock);
        createCount = destroyCount = saveMapCount = 0;
    }

    // A derived class with overrides of its own passes init = false and calls initialize itself,
    // because virtual calls made from this constructor stop at TestPlugin.
    explicit TestPlugin(int32_t channels = 2, bool init = true) : framework::GenericPlugin(channels)
    {
        for (int32_t i = 0; i < kParameterCount; ++i) {
            std::string name(1, 'P');
            // Adding to '0' gives one digit, enough for the names P0 to P3.
            name += char('0' + i);
            params.push_back(std::make_unique<framework::FloatPluginParameter>(
                this, name,
                framework::FloatPluginParameter::Attributes{.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 0.25f * float(i)}));
        }
        if (init)
            initialize("Test Product");
    }
    // Must run here and not in the base destructor, where the overrides below would no longer be
    // reached.
    ~TestPlugin() override { deinitialize(); }

    std::string getPluginId() const override { return "Kw7m"; }

    float value(int32_t i) const { return params[size_t(i)]->getValue(); }
    void set(int32_t i, float v, int32_t flags = 0) { params[size_t(i)]->setValue(v, flags); }
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (const auto& p : params)
            v.push_back(p->getValue());
        return v;
    }

    void createSharedObjects(const std::string& productName) override
    {
        // The base call runs before the lock is taken, so countLock is not held during foreign
        // code.
        framework::GenericPlugin::createSharedObjects(productName);
        std::lock_guard<std::mutex> guard(countLock);
        ++createCount;
    }
    void destroySharedObjects() override
    {
        {
            // The inner block releases countLock before the base call. The mutex is not recursive
            // and saveControllerMapping takes it too, so holding it longer could deadlock.
            std::lock_guard<std::mutex> guard(countLock);
            ++destroyCount;
        }
        framework::GenericPlugin::destroySharedObjects();
    }
    bool saveControllerMapping() override
    {
        std::lock_guard<std::mutex> guard(countLock);
        ++saveMapCount;
        return false;
    }
    bool revertControllerMapping() override { return false; }

    // Program changes: the preset indices asked for, with a library of presetCount presets.
    int32_t presetCount = 0;
    std::vector<int32_t> loadedPresets;
    // A refused index is not recorded. With presetCount 261, index 260 is stored and 261 is turned
    // down.
    bool loadPresetAtIndex(int32_t index) override
    {
        if (index >= presetCount)
            return false;
        loadedPresets.push_back(index);
        return true;
    }

    // Delivers an event as the model's queue would.
    void deliver(int32_t code, int64_t data)
    {
        // The handler gets the address of a queue object and finds code and data in it. This one
        // lives on the stack, so it is gone once deliver returns.
        struct Event : AsyncEventQueue {
            Event(int32_t c, int64_t d)
            {
                code = c;
                data = d;
            }
            bool post(int32_t, int64_t) override { return false; }
        } event(code, data);
        handleQueuedEvent(reinterpret_cast<NotifyEvent::Argument>(&event));
    }

    using framework::GenericPlugin::extraState;

private:
    VersionInfo* createVersionInfo(const std::string& productName) override
    {
        return new VersionInfo(productName, "1.2.0", "(c) test");
    }

    // Destroyed before the GenericPlugin base, whose address each parameter was given, but after
    // the destructor body has called deinitialize.
    std::vector<std::unique_ptr<framework::FloatPluginParameter>> params;
};

struct AdapterCall {
    int32_t index;
    bool replace;
};

class FakeAdapter : public framework::GenericPlugin::Adapter {
public:
    void controllerMappingChanged() override { ++mappingChanges; }
    void latencyChanged() override
    {
        ++latencyChanges;
        // Lets a test tell a call on the owner's thread from one made on the reporting thread.
        latencyThread = std::this_thread::get_id();
    }
    void sendMidiMessage(uint8_t s, uint8_t d1, uint8_t d2) override { midi.push_back({s, d1, d2}); }
    void parameterChanged(int32_t index, bool replace) override { changes.push_back({index, replace}); }
    void updateDisplay() override { ++displayUpdates; }
    void exchangeDisplayData() override {}

    std::vector<AdapterCall> changes;
    std::vector<std::vector<uint8_t>> midi;
    int mappingChanges = 0;
    int latencyChanges = 0;
    std::thread::id latencyThread;
    int displayUpdates = 0;
};

struct Notice {
    int32_t code;
    int32_t argument;
    bool operator==(const Notice& o) const { return code == o.code && argument == o.argument; }
};

class FakeListener : public framework::GenericPlugin::Listener {
public:
    FakeListener() : lock(CriticalSection::create()) {}
    CriticalSection* getUserInterfaceLock() override
    {
        ++lockRequests;
        return lock.get();
    }
    void pluginNotification(int32_t code, int32_t argument) override
    {
        // Reads the count while the notification is still running. Without a model the notice is
        // stored but no count is.
        if (model)
            countsSeen.push_back(model->getNotificationCount());
        notices.push_back({code, argument});
    }
    int count(int32_t code) const
    {
        int n = 0;
        for (const Notice& x : notices)
            n += x.code == code;
        return n;
    }

    // Not owned. Whoever sets it must keep the model alive while notifications can arrive.
    framework::GenericPlugin* model = nullptr;
    std::unique_ptr<CriticalSection> lock;
    std::vector<Notice> notices;
    std::vector<int32_t> countsSeen;
    int lockRequests = 0;
};

// One model with a fake adapter and listener attached.
class PluginModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestPlugin::resetCounts();
        plugin = std::make_unique<TestPlugin>();
        plugin->setAdapter(&adapter);
        listener.model = plugin.get();
        plugin->setListener(&listener);
    }
    void TearDown() override
    {
        plugin->setListener(nullptr);
        plugin.reset();
    }
    // Leaves the MIDI, mapping, latency and lock records alone, so those keep counting from the
    // start of the test.
    void clearRecords()
    {
        adapter.changes.clear();
        listener.notices.clear();
        listener.countsSeen.clear();
        adapter.displayUpdates = 0;
    }

    FakeAdapter adapter;
    FakeListener listener;
    // Declared last so that it would be destroyed first, ahead of the adapter and listener it
    // points to.
    std::unique_ptr<TestPlugin> plugin;
};
