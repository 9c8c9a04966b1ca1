// The model half of a plug-in instance: parameters as the host and the window see them, the
// current preset record, undo history and A/B pair, the MIDI controller map shared by the
// process, and copies of the display data the processor produces. It never touches audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/wave/Environment.h"
#include "foundation/LockFreeQueue.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "framework/GenericPluginBase.h"
#include "framework/MidiDecoder.h"

class AsyncEventQueue;
class AudioSourceProxy;
class BinaryDataReader;
class BinaryDataWriter;
class CombinedLevelSource;
class ControllerMapping;
class CriticalSection;
class LevelSourceProxy;
class PresetManager;
class SettingSerializer;
class SpectrumSourceProxy;
class VersionInfo;

class GenericPlugin : public GenericPluginBase, public MidiMessageReceiver {
public:
    // Listener notice codes.
    enum Notice : int32_t {
        kParametersChanged = -1025,    // argument: the index, or -1 for all
        kPresetChanged = -1026,        // the current preset's name or path changed
        kProcessorEvent = -1027,       // sent by the adapters
        kStateRestored = -1028,        // undo, redo or A/B
        kControllerMappingChanged = -1029,
        kDisplayLayoutChanged = -1030, // channel count changed, display sources re-pointed
    };

    // Codes of events posted to the owner thread.
    enum QueuedEvent : int32_t { kLatencyChangedEvent = 0, kProgramChangeEvent = 1 };

    static constexpr int32_t kUndoCapacity = 100;
    // Poll step while waiting for running notifications to end.
    static constexpr int32_t kNotificationWaitMs = 50;

    // The host adapter's side. Called on the thread that calls the model.
    class Adapter {
    public:
        virtual void controllerMappingChanged() = 0;
        virtual void latencyChanged() = 0;
        virtual void sendMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
        // index -1: all parameters; replace: after a preset load or a state restore (ramps jump).
        virtual void parameterChanged(int32_t index, bool replace) = 0;
        virtual void updateDisplay() = 0;
        virtual void exchangeDisplayData() = 0;

    protected:
        ~Adapter() = default;
    };

    // The plug-in window's side.
    class Listener {
    public:
        // Entered by the model around every read of display data.
        virtual CriticalSection* getUserInterfaceLock() = 0;
        // Any thread; must only queue the pair and return.
        virtual void pluginNotification(int32_t code, int32_t argument) = 0;

    protected:
        ~Listener() = default;
    };

    // The current preset: observable name, path and modified flag. A copy takes the values, not
    // the observers; assignment sets each property, so observers hear of real changes only.
    class PresetInfo : public PropertyOwner {
    public:
        PresetInfo() = default;
        PresetInfo(const PresetInfo& other);
        PresetInfo& operator=(const PresetInfo& other);

        Property<std::string> name{this};
        Property<std::string> path{this};
        Property<bool> modified{this, false};

        // Fired on every real change; the argument is the address of the changed property.
        NotifyEvent changeEvent;

        void propertyChanged(const void* property) override;
    };

    // Settings seam: registry-backed preferences are not built yet. The objects exist so the
    // lifecycle (create, enable saving, delete) is in place; they hold no keys.
    class SettingsBase {
    public:
        virtual ~SettingsBase() = default;
        virtual void serialize(SettingSerializer& /*serializer*/) {}
        bool isSavingEnabled() const { return savingEnabled; }
        void setSavingEnabled(bool on) { savingEnabled = on; }

    private:
        bool savingEnabled = false;
    };
    class Settings : public SettingsBase {
    public:
        explicit Settings(GenericPlugin* plugin) : plugin(plugin) {}
        GenericPlugin* getPlugin() const { return plugin; }

    private:
        GenericPlugin* plugin;
    };
    class SharedSettings : public SettingsBase {};

    struct State;
    class StateList;
    class UndoHistory;
    class CompareStates;

    explicit GenericPlugin(int32_t channelCount);
    ~GenericPlugin() override;
    GenericPlugin(const GenericPlugin&) = delete;
    GenericPlugin& operator=(const GenericPlugin&) = delete;

    // GenericParameterOwner
    void beginUpdate() override;
    void endUpdate() override;
    void parameterChanged(int32_t index, float value, int32_t flags) override;
    int32_t addParameterGroup(const std::string& name) override;

    virtual bool isInterfaceResizable() const { return false; }
    virtual int32_t getPluginCategory() const { return isEffect() ? 0 : 1; }
    virtual uint32_t getComponentPresetVersion(int32_t /*component*/) const { return 1; }
    virtual bool handleVendorRequest(int32_t /*request*/, const float* /*inputs*/, float* /*outputs*/,
                                     int32_t /*count*/)
    {
        return false;
    }
    virtual std::string getDefaultPresetName() const { return isEffect() ? "Default Setting" : "Default Sound"; }
    // The four-character plug-in ID.
    virtual std::string getPluginId() const = 0;
    virtual int32_t getMaximumHeight() const;
    virtual int32_t getMaximumWidth() const;
    virtual int32_t getMinimumHeight() const;
    virtual int32_t getMinimumWidth() const;
    // -1: the main preset manager; else a component's. Null while there is none.
    virtual PresetManager* getPresetManager(int32_t component) const;
    virtual int32_t getInterfaceHeight() const;
    virtual int32_t getInterfaceWidth() const;
    virtual bool hasEditor() const { return false; }
    virtual void loadFactoryControllerMapping();
    virtual bool revertControllerMapping();
    virtual bool saveControllerMapping();
    virtual Settings* createSettings() { return new Settings(this); }
    virtual void createSharedObjects(const std::string& productName);
    virtual SharedSettings* createSharedSettings() { return new SharedSettings; }
    virtual void readDisplayData(BinaryDataReader& reader);
    virtual std::string getPresetFileExtension() const { return ".vtp"; }
    // Runs first for every parameter change.
    virtual void handleParameterChange(int32_t /*index*/, float /*value*/, int32_t /*flags*/) {}
    virtual void destroySharedObjects();
    virtual void sampleRateChanged() {}

    // Extracts the archive's application data and factory presets (files already there are
    // replaced only with overwrite) and rescans the preset library; the result of the presets.
    bool installSetupDocuments(bool overwrite);

    // MidiMessageReceiver: passes the message to the adapter.
    void receiveMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;

    // Runs after the product's parameter model is built.
    void initialize(const std::string& productName);
    // Run by the product's destructor.
    void deinitialize();

    void setAdapter(Adapter* a) { adapter = a; }
    Adapter* getAdapter() const { return adapter; }
    // Attaches (or, with null, detaches) the window; returns once no notification runs.
    void setListener(Listener* listener);
    Listener* getListener() const { return listener.load(); }

    // Sends a notice to the listener with the running-notification count raised; skipped
    // without a listener. [any]
    void notifyListener(int32_t code, int32_t argument);
    int32_t getNotificationCount() const { return notificationCount.load(); }

    // Host sample rate; the adapter stores it and then calls sampleRateChanged. A rate the audio
    // graph would refuse (wave::Environment::setSampleRate) leaves the old one.
    float getSampleRate() const { return sampleRate; }
    void setSampleRate(float rate) {
        if (rate >= wave::Environment::kMinSampleRate && rate <= wave::Environment::kMaxSampleRate) sampleRate = rate;
    }

    void setChannelCount(int32_t count);

    // Display data.
    void applyDisplayData(BinaryDataReader& reader);
    void writeLevelResetRequests(BinaryDataWriter& writer);
    // The louder-of-both-channels view of per-channel level source i (0 by default); built on
    // first use. Null without such a source.
    CombinedLevelSource* getCombinedLevelSource(int32_t source = 0);
    int32_t getAudioProxyCount() const { return static_cast<int32_t>(audioProxies.size()); }
    AudioSourceProxy* getAudioProxy(int32_t i) const;
    int32_t getLevelProxyCount() const { return static_cast<int32_t>(levelProxies.size()); }
    LevelSourceProxy* getLevelProxy(int32_t i) const;
    // Proxy of per-channel level source i for channel c (0 or 1); null outside.
    LevelSourceProxy* getChannelLevelProxy(int32_t i, int32_t channel) const;
    int32_t getSpectrumProxyCount() const { return static_cast<int32_t>(spectrumProxies.size()); }
    SpectrumSourceProxy* getSpectrumProxy(int32_t i) const;
    // Echoed MIDI messages (status, data1, data2, unused); present only with the MIDI-echo flag.
    struct EchoedMidi {
        uint8_t status, data1, data2, unused;
    };
    LockFreeQueue<EchoedMidi>* getMidiEchoQueue() const { return midiEchoQueue.get(); }

    // Four-character ID with the VST 2 variant flags folded into its lowest byte.
    static int32_t makeUniqueId(const std::string& id, int32_t variantFlags);

    // Latency in samples as last reported by the product.
    uint32_t getLatency() const { return latency.load(); }
    // Stores a latency; reports a change to the adapter at once on the owner thread, else
    // through the event queue. False when unchanged.
    bool reportLatency(uint32_t samples);

    bool isOwnerThread() const { return std::this_thread::get_id() == ownerThread.load(); }
    std::thread::id getOwnerThread() const { return ownerThread.load(); }
    AsyncEventQueue* getEventQueue() const { return eventQueue.get(); }

    // Snapshots, undo and A/B.
    void captureState(State& snapshot) const;
    void restoreState(const State& snapshot);
    // Values that arrive from a file or a host (an i32 count, then count f32): read whole and
    // checked before anything is applied. False, with values untouched, for a negative count, a
    // count above maxCount, a block cut short or a value that is not finite.
    static bool readParameterValues(BinaryDataReader& reader, int32_t maxCount, std::vector<float>& values);
    // Sets parameter i to values[i] (for i below both counts) inside one batch that reports a
    // replacement of the whole state.
    void applyParameterValues(const std::vector<float>& values);

    UndoHistory* getUndoHistory() const { return undoHistory.get(); }
    CompareStates* getCompareStates() const { return compareStates.get(); }
    std::vector<uint8_t>& getExtraState() { return extraState; }

    PresetInfo* getCurrentPreset() const { return currentPreset.get(); }
    ParameterList& getKeptParameters() { return keptParameters; }
    Settings* getSettings() const { return settings.get(); }
    const std::vector<std::string>& getParameterGroups() const { return groups; }

    // Process-wide objects.
    static int32_t getInstanceCount();
    static VersionInfo* getVersionInfo();
    static ControllerMapping* getControllerMapping();
    static SharedSettings* getSharedSettings();
    static uint32_t getProcessFlags();
    static std::thread::id getUiThread();
    // Layout table: (width, height) per layout.
    static void setInterfaceLayouts(std::vector<std::pair<int32_t, int32_t>> layouts);
    // Tells whether the calling thread owns a visible window; installed by the platform side
    // (no probe: no visible window).
    using VisibleWindowProbe = bool (*)();
    static void setVisibleWindowProbe(VisibleWindowProbe probe);

protected:
    // First-instance set-up after the shared objects and this instance's settings exist.
    virtual void initializeFirstInstance();
    // The product identity; from the library's version block on Windows.
    virtual VersionInfo* createVersionInfo(const std::string& productName);
    // Folder of "MidiControllerMap.vtm" (with a trailing separator); empty when unknown.
    virtual std::string getControllerMappingFolder() const;
    // Settings seam: reading and writing the registry keys is not built yet; these run where the
    // settings are loaded and saved.
    virtual void loadSettings() {}
    virtual void saveSettings() {}
    // Preset seam: loads the preset at a flattened index of the preset library; false when
    // there is no such preset (the preset library is not built yet: always false).
    virtual bool loadPresetAtIndex(int32_t /*index*/) { return false; }

    // Handler of the event queue; the argument is the queue.
    void handleQueuedEvent(NotifyEvent::Argument queue);
    void onControllerMappingChanged(NotifyEvent::Argument);
    void createEventQueue();

    Adapter* adapter = nullptr;
    std::unique_ptr<PresetInfo> currentPreset;
    std::vector<uint8_t> extraState;
    ParameterList keptParameters;

private:
    void rebuildCombinedLevelSource(int32_t i);

    float sampleRate = 44100.0f;
    std::vector<std::string> groups;
    std::atomic<Listener*> listener{nullptr};
    std::unique_ptr<AsyncEventQueue> eventQueue;
    // Read by any thread that reports to the owner; moved by setListener.
    std::atomic<std::thread::id> ownerThread;

    std::atomic<int32_t> nestCount{0};
    std::atomic<bool> pendingChange{false};
    bool replaceNext = false;
    bool discardMidiEcho = false;
    std::atomic<int32_t> notificationCount{0};
    bool initialized = false;

    std::unique_ptr<Settings> settings;
    std::unique_ptr<UndoHistory> undoHistory;
    std::unique_ptr<CompareStates> compareStates;

    std::vector<std::unique_ptr<AudioSourceProxy>> audioProxies;
    std::vector<std::unique_ptr<LevelSourceProxy>> levelProxies;
    std::vector<std::unique_ptr<CombinedLevelSource>> combinedLevelSources;
    std::vector<std::unique_ptr<SpectrumSourceProxy>> spectrumProxies;
    std::unique_ptr<LockFreeQueue<EchoedMidi>> midiEchoQueue;

    std::atomic<uint32_t> latency{0};
};
