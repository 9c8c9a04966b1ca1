// The model half of a plug-in instance: parameters as the host and the window see them, the
// current preset record, undo history and A/B pair, the MIDI controller map shared by the
// process, and copies of the display data the processor produces. It never touches audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/wave/Environment.h"
#include "foundation/LockFreeQueue.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/SettingSerializer.h"
#include "foundation/UpdatedObject.h"
#include "framework/GenericPluginBase.h"
#include "framework/MidiDecoder.h"
#include "framework/PresetManager.h"

class AsyncEventQueue;
class BinaryDataReader;
class BinaryDataWriter;
class CriticalSection;
class VersionInfo;

namespace framework {

class AudioSourceProxy;
class CombinedLevelSource;
class ControllerMapping;
class LevelSourceProxy;
class ParameterCollection;
class SpectrumSourceProxy;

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

    // Preferences kept in the settings store under the product's key: observable properties
    // whose object writes its own keys as soon as one of them changes (once saving is on).
    class SettingsBase : public PropertyOwner, public UpdatedObject {
    public:
        SettingsBase() = default;
        ~SettingsBase() override = default;
        // Any property of the object changed: writes the object's keys, at once or when the
        // outermost update lock is released.
        void propertyChanged(const void* property) override;
        // Runs every key of the object through the serializer (reads or writes them).
        virtual void serialize(SettingSerializer& /*serializer*/) {}
        bool isSavingEnabled() const { return savingEnabled.get(); }
        void setSavingEnabled(bool on) { savingEnabled.set(on); }
        // How often the object wrote its keys.
        int32_t getSaveCount() const { return saveCount; }

        Property<bool> savingEnabled{nullptr, false};

    protected:
        void update() override;

    private:
        int32_t saveCount = 0;
    };

    // Per-instance preferences: the window's layout and custom size.
    class Settings : public SettingsBase {
    public:
        static constexpr int32_t kMaximumHeight = 12000;
        static constexpr int32_t kMaximumWidth = 16000;

        explicit Settings(GenericPlugin* plugin);
        void serialize(SettingSerializer& serializer) override;
        GenericPlugin* getPlugin() const { return plugin; }

        // -1: a custom size (the width and height below).
        LimitedProperty<int32_t> interfaceLayout;
        LimitedProperty<int32_t> interfaceHeight;
        LimitedProperty<int32_t> interfaceWidth;

    private:
        GenericPlugin* plugin;
    };

    // Preferences shared by every instance of the process.
    class SharedSettings : public SettingsBase {
    public:
        void propertyChanged(const void* property) override;
        void serialize(SettingSerializer& serializer) override;
        // "EnableMIDIProgramChanges" as the audio thread may read it. [any]
        bool areProgramChangesEnabled() const { return programChangesEnabled.load(); }

        Property<bool> correctDigiProductIds{this, true};
        Property<bool> enableMidiProgramChanges{this, false};
        Property<int32_t> graphicsAcceleration{this, 1};
        Property<bool> savePresetItemEnabled{this, false};
        Property<bool> showComponentDisplays{this, true};
        Property<bool> showInteractiveHelp{this, true};
        Property<bool> showWelcomeHint{this, false};

    private:
        std::atomic<bool> programChangesEnabled{false};
    };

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
    // Writes every parameter (first -1) or those with index first .. first + count - 1 to the
    // preset's file at the preset file version, rescans the library and makes it the current
    // preset; false, with nothing else changed, when the file could not be written.
    virtual bool savePresetFile(const Preset& preset, int32_t first = -1, int32_t count = 0);
    // Names the current preset; compareLength -1 compares whole names, else the first
    // compareLength characters. A new name takes the path of the first preset so named.
    virtual void setCurrentPresetName(const std::string& name, int32_t compareLength = -1);
    virtual Settings* createSettings() { return new Settings(this); }
    virtual void createSharedObjects(const std::string& productName);
    virtual SharedSettings* createSharedSettings() { return new SharedSettings; }
    // Reads a preset file onto the parameters inside one batch; false, with nothing changed,
    // when the file is refused.
    virtual bool loadPresetFile(const std::string& path);
    virtual void readDisplayData(BinaryDataReader& reader);
    virtual std::string getPresetFileExtension() const { return ".vtp"; }
    // Runs first for every parameter change.
    virtual void handleParameterChange(int32_t /*index*/, float /*value*/, int32_t /*flags*/) {}
    virtual void destroySharedObjects();
    virtual void sampleRateChanged() {}

    // Extracts the archive's application data and factory presets (files already there are
    // replaced only with overwrite) and rescans the preset library; the result of the presets.
    bool installSetupDocuments(bool overwrite);

    // Loads a preset file: the kept parameters keep their values (with the default preset the
    // registered component collections load their "Default" files instead), the processor
    // jumps to the new values, and the preset becomes the current one. False, with the current
    // preset record unchanged, when the file is refused.
    bool loadPreset(const Preset& preset);
    // Loads the main tree's preset named getDefaultPresetName(), when there is one.
    void loadDefaultPreset();
    // The preset file "<root><default name><extension>" and "<component folder>Default<ext>";
    // null without a folder.
    std::unique_ptr<Preset> createDefaultPreset() const;
    std::unique_ptr<Preset> createComponentDefaultPreset(int32_t component) const;
    // A new collection of this model's parameters for a component (its index in the
    // component's list is its position); filled by the product.
    ParameterCollection* createComponentCollection(int32_t component = 0);
    ParameterCollection* getComponentCollection(int32_t component, int32_t collection) const;
    // Makes the collection load from its component's "Default" file with the default preset.
    void registerComponentCollection(int32_t component, int32_t collection);
    // Writes the parameter's value into its component's "Default" file (the whole collection
    // when the file is missing or does not match); parameters of no registered collection
    // are ignored.
    bool saveParameterToComponentPreset(const AbstractPluginParameter* parameter);
    // Loads the preset at a flattened index of the library; false when there is none.
    virtual bool loadPresetAtIndex(int32_t index);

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
        if (rate >= dsp::wave::Environment::kMinSampleRate && rate <= dsp::wave::Environment::kMaxSampleRate) sampleRate = rate;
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
    // through the event queue, or at once on the calling thread when there is no queue that
    // takes the event. False when unchanged. [any]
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
    static const std::vector<std::pair<int32_t, int32_t>>& getInterfaceLayouts();
    // Layout a new instance starts with (-1: a custom size); clamped into the layouts.
    static void setDefaultInterfaceLayout(int32_t index);
    static int32_t getDefaultInterfaceLayout();
    // Window kind: from the shared "GraphicsAcceleration", overridden by the maker's key.
    static int32_t getGraphicsAccelerationMode();
    // Whether this version of the product runs for the first time (read with the settings).
    static bool isFirstRunOfVersion();
    // Adds a preset manager for "<application data>Component Presets\<name>\" and files with
    // the extension; its position is the component index. Run while the shared objects are made.
    static void addComponentPresetManager(const std::string& name, const std::string& extension);
    // Adds the "PresetFolder" of an earlier major version's key as an extra library folder.
    static void addOldVersionPresetFolder(int32_t majorVersion);

    // Product folders (with trailing separators): on Windows below the user's folders; the
    // portable build has none unless they are set (tests set them on either platform).
    static std::string getAppDataFolder();
    static std::string getDefaultPresetFolder();
    static void setFolderOverrides(const std::string& appDataFolder, const std::string& presetFolder);

    // Settings store: the registry under HKEY_CURRENT_USER on Windows, the process's memory
    // store elsewhere.
    static std::unique_ptr<SettingSerializer> openSettingsReader(const std::string& keyPath);
    static std::unique_ptr<SettingSerializer> openSettingsWriter(const std::string& keyPath);

    // Largest width and largest height over the screens; false when they cannot be listed.
    using ScreenSizeProbe = bool (*)(int32_t& width, int32_t& height);
    // Replaces the platform's probe (null: the platform's again).
    static void setScreenSizeProbe(ScreenSizeProbe probe);
    // Asks the probe (the platform's when none is set); false, with both 0, without an answer.
    static bool probeScreenSize(int32_t& width, int32_t& height);

    // Where the setup-documents archive comes from: the library's resource on Windows unless
    // a source is set. The source returns a stream positioned at the archive, or null.
    using ArchiveSource = std::unique_ptr<std::istream> (*)();
    static void setSetupDocsSource(ArchiveSource source);

    // Interface size (the window's size menu, a host resizing the view): a custom size,
    // raised to the smallest layout and clamped; saved once. Nothing when the interface is
    // not resizable or the size is the current one.
    void setInterfaceSize(int32_t width, int32_t height);
    void loadSettings();
    void saveSettings();
    void serializeSettings(SettingSerializer& serializer);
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
    bool loadingDefault = false;
    // Component collections per component, and the registered (component, collection) pairs.
    std::vector<std::vector<std::unique_ptr<ParameterCollection>>> componentCollections;
    std::vector<std::pair<int32_t, int32_t>> registeredCollections;
    std::unique_ptr<UndoHistory> undoHistory;
    std::unique_ptr<CompareStates> compareStates;

    std::vector<std::unique_ptr<AudioSourceProxy>> audioProxies;
    std::vector<std::unique_ptr<LevelSourceProxy>> levelProxies;
    std::vector<std::unique_ptr<CombinedLevelSource>> combinedLevelSources;
    std::vector<std::unique_ptr<SpectrumSourceProxy>> spectrumProxies;
    std::unique_ptr<LockFreeQueue<EchoedMidi>> midiEchoQueue;

    std::atomic<uint32_t> latency{0};
};

} // namespace framework
