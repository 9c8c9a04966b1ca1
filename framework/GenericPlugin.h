// The model half of a plug-in instance: parameters as the host and the window see them, the
// current preset record, undo history and A/B pair, the MIDI controller map shared by the
// process, and copies of the display data the processor produces. It never touches audio.
// Each concern keeps its objects in a header of its own: PluginPresets.h (the preset store),
// PluginState.h (snapshots, undo history, A/B pair), PluginSettings.h and PluginDisplayCopies.h.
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
#include "framework/PluginDisplayCopies.h"
#include "framework/PluginPresets.h"
#include "framework/PluginSettings.h"
#include "framework/PluginState.h"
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

    // The objects of each concern, by the names callers know them by.
    using PresetInfo = framework::PresetInfo;
    using SettingsBase = PluginSettingsBase;
    using Settings = PluginInstanceSettings;
    using SharedSettings = SharedPluginSettings;
    using State = PluginStateSnapshot;
    using StateList = PluginStateList;
    using UndoHistory = PluginUndoHistory;
    using CompareStates = PluginCompareStates;
    using EchoedMidi = PluginDisplayCopies::EchoedMidi;

    explicit GenericPlugin(int32_t channelCount);
    ~GenericPlugin() override;
    GenericPlugin(const GenericPlugin&) = delete;
    GenericPlugin& operator=(const GenericPlugin&) = delete;

    // Runs after the product's parameter model is built.
    void initialize(const std::string& productName);
    // Run by the product's destructor.
    void deinitialize();

    // ---- The product's identity and hooks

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
    virtual bool hasEditor() const { return false; }
    virtual void createSharedObjects(const std::string& productName);
    virtual void destroySharedObjects();
    virtual std::string getPresetFileExtension() const { return ".vtp"; }
    // Runs first for every parameter change.
    virtual void handleParameterChange(int32_t /*index*/, float /*value*/, int32_t /*flags*/) {}
    virtual void sampleRateChanged() {}

    // Four-character ID with the VST 2 variant flags folded into its lowest byte.
    static int32_t makeUniqueId(const std::string& id, int32_t variantFlags);

    // ---- Parameters and batches

    // GenericParameterOwner
    void beginUpdate() override;
    void endUpdate() override;
    void parameterChanged(int32_t index, float value, int32_t flags) override;
    int32_t addParameterGroup(const std::string& name) override;
    const std::vector<std::string>& getParameterGroups() const { return groups; }

    // Values that arrive from a file or a host (an i32 count, then count f32): read whole and
    // checked before anything is applied. False, with values untouched, for a negative count, a
    // count above maxCount, a block cut short or a value that is not finite.
    static bool readParameterValues(BinaryDataReader& reader, int32_t maxCount, std::vector<float>& values);
    // Sets parameter i to values[i] (for i below both counts) inside one batch that reports a
    // replacement of the whole state.
    void applyParameterValues(const std::vector<float>& values);

    // ---- Adapter, listener and the owner thread

    void setAdapter(Adapter* a) { adapter = a; }
    Adapter* getAdapter() const { return adapter; }
    // Attaches (or, with null, detaches) the window; returns once no notification runs.
    void setListener(Listener* listener);
    Listener* getListener() const { return listener.load(); }

    // Sends a notice to the listener with the running-notification count raised; skipped
    // without a listener. [any]
    void notifyListener(int32_t code, int32_t argument);
    int32_t getNotificationCount() const { return notificationCount.load(); }

    bool isOwnerThread() const { return std::this_thread::get_id() == ownerThread.load(); }
    std::thread::id getOwnerThread() const { return ownerThread.load(); }
    AsyncEventQueue* getEventQueue() const { return eventQueue.get(); }

    // Host sample rate; the adapter stores it and then calls sampleRateChanged. A rate the audio
    // graph would refuse (wave::Environment::setSampleRate) leaves the old one.
    float getSampleRate() const { return sampleRate; }
    void setSampleRate(float rate) {
        if (rate >= dsp::wave::Environment::kMinSampleRate && rate <= dsp::wave::Environment::kMaxSampleRate) sampleRate = rate;
    }

    // Latency in samples as last reported by the product.
    uint32_t getLatency() const { return latency.load(); }
    // Stores a latency; reports a change to the adapter at once on the owner thread, else
    // through the event queue, or at once on the calling thread when there is no queue that
    // takes the event. False when unchanged. [any]
    bool reportLatency(uint32_t samples);

    // ---- Presets (the record, the kept parameters and the collections are in PluginPresetStore)

    // -1: the main preset manager; else a component's. Null while there is none.
    virtual PresetManager* getPresetManager(int32_t component) const;
    // Writes every parameter (first -1) or those with index first .. first + count - 1 to the
    // preset's file at the preset file version, rescans the library and makes it the current
    // preset; false, with nothing else changed, when the file could not be written.
    virtual bool savePresetFile(const Preset& preset, int32_t first = -1, int32_t count = 0);
    // Names the current preset; compareLength -1 compares whole names, else the first
    // compareLength characters. A new name takes the path of the first preset so named.
    virtual void setCurrentPresetName(const std::string& name, int32_t compareLength = -1);
    // Reads a preset file onto the parameters inside one batch; false, with nothing changed,
    // when the file is refused.
    virtual bool loadPresetFile(const std::string& path);
    // Loads the preset at a flattened index of the library; false when there is none.
    virtual bool loadPresetAtIndex(int32_t index);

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

    PresetInfo* getCurrentPreset() const { return presets.getRecord(); }
    ParameterList& getKeptParameters() { return presets.getKeptParameters(); }

    // ---- Snapshots, undo and A/B (owner thread; see PluginState.h)

    void captureState(State& snapshot) const;
    void restoreState(const State& snapshot);

    UndoHistory* getUndoHistory() const { return undoHistory.get(); }
    CompareStates* getCompareStates() const { return compareStates.get(); }
    std::vector<uint8_t>& getExtraState() { return extraState; }

    // ---- Settings and the interface size

    virtual Settings* createSettings() { return new Settings(this); }
    virtual SharedSettings* createSharedSettings() { return new SharedSettings; }
    virtual int32_t getMaximumHeight() const;
    virtual int32_t getMaximumWidth() const;
    virtual int32_t getMinimumHeight() const;
    virtual int32_t getMinimumWidth() const;
    virtual int32_t getInterfaceHeight() const;
    virtual int32_t getInterfaceWidth() const;

    // Interface size (the window's size menu, a host resizing the view): a custom size,
    // raised to the smallest layout and clamped; saved once. Nothing when the interface is
    // not resizable or the size is the current one.
    void setInterfaceSize(int32_t width, int32_t height);
    void loadSettings();
    void saveSettings();
    void serializeSettings(SettingSerializer& serializer);

    Settings* getSettings() const { return settings.get(); }

    // ---- MIDI and the controller map (the map is the process's, see getControllerMapping)

    virtual void loadFactoryControllerMapping();
    virtual bool revertControllerMapping();
    virtual bool saveControllerMapping();

    // MidiMessageReceiver: passes the message to the adapter.
    void receiveMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;

    // ---- Display copies (read inside the window's lock; see PluginDisplayCopies)

    // Reads the stream onto the copies; applyDisplayData runs it inside the window's lock.
    virtual void readDisplayData(BinaryDataReader& reader);
    void applyDisplayData(BinaryDataReader& reader);
    void writeLevelResetRequests(BinaryDataWriter& writer);
    // Re-points the combined level views and tells the listener.
    void setChannelCount(int32_t count);
    // The louder-of-both-channels view of per-channel level source i (0 by default); built on
    // first use. Null without such a source.
    CombinedLevelSource* getCombinedLevelSource(int32_t source = 0);
    int32_t getAudioProxyCount() const { return displayCopies.getAudioProxyCount(); }
    AudioSourceProxy* getAudioProxy(int32_t i) const { return displayCopies.getAudioProxy(i); }
    int32_t getLevelProxyCount() const { return displayCopies.getLevelProxyCount(); }
    LevelSourceProxy* getLevelProxy(int32_t i) const { return displayCopies.getLevelProxy(i); }
    // Proxy of per-channel level source i for channel c (0 or 1); null outside.
    LevelSourceProxy* getChannelLevelProxy(int32_t i, int32_t channel) const
    {
        return displayCopies.getChannelLevelProxy(i, channel);
    }
    int32_t getSpectrumProxyCount() const { return displayCopies.getSpectrumProxyCount(); }
    SpectrumSourceProxy* getSpectrumProxy(int32_t i) const { return displayCopies.getSpectrumProxy(i); }
    // Echoed MIDI messages; present only with the MIDI-echo flag.
    LockFreeQueue<EchoedMidi>* getMidiEchoQueue() const { return displayCopies.getMidiEchoQueue(); }

    // ---- Process-wide objects (made by the first instance, destroyed by the last)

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
    // Whatever the window stored besides the parameters; part of every snapshot.
    std::vector<uint8_t> extraState;

private:
    // Closes the outermost batch as a replacement of the state: the processor jumps to the new
    // values instead of ramping.
    void endReplacingUpdate();

    float sampleRate = 44100.0f;
    std::vector<std::string> groups;
    std::atomic<Listener*> listener{nullptr};
    std::unique_ptr<AsyncEventQueue> eventQueue;
    // Read by any thread that reports to the owner; moved by setListener.
    std::atomic<std::thread::id> ownerThread;

    // The batch: nesting depth, a change seen inside it, and whether it replaces the state.
    std::atomic<int32_t> nestCount{0};
    std::atomic<bool> pendingChange{false};
    bool replaceNext = false;
    std::atomic<int32_t> notificationCount{0};
    bool initialized = false;

    // Each concern's objects; the settings, the preset record, the history and the pair exist
    // from initialize to deinitialize.
    PluginPresetStore presets;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<UndoHistory> undoHistory;
    std::unique_ptr<CompareStates> compareStates;
    PluginDisplayCopies displayCopies;

    std::atomic<uint32_t> latency{0};
};

} // namespace framework
