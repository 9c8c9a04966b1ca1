/*
 * Runs the life of a plug-in instance and of the objects its process shares. initialize counts the
 * instance under the shared lock; the first one builds the shared objects and loads the settings,
 * and the deinitialize of the last one saves and deletes them. Parameter changes pass through
 * parameterChanged to the adapter and the listener, and while a batch is open they are held back
 * and reported as one notice at its end. An event queue brings latency and program changes to the
 * thread that owns the instance. Settings, folders and presets are found through the shared
 * version info and preset managers.
 */
#include "framework/GenericPlugin.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <mutex>

#include "foundation/AsyncEventQueue.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/VersionInfo.h"
#include "foundation/VersionNumber.h"
#include "framework/ControllerMapping.h"
#include "framework/PresetManager.h"

#include "foundation/FileSystem.h"
#include "foundation/MemorySettingStore.h"
#include "foundation/Paths.h"
#include "foundation/SetupDocsReader.h"
#include "framework/PresetFiles.h"

#if defined(_WIN32)
#include "foundation/windows/HelpFile.h"
#include "foundation/windows/RegistryReader.h"
#include "foundation/windows/RegistryWriter.h"
#include "foundation/windows/Screens.h"
#include "foundation/windows/SetupDocsInstaller.h"
#endif

using namespace dsp;

namespace framework {

namespace {

// Objects all instances of the process share.
struct SharedObjects {
    int32_t instanceCount = 0;
    // The first thread that ran createEventQueue; a default id means that none has yet.
    std::thread::id uiThread;
    // Bit 0 is set when the stored VST2_DefaultToNoSideChain is true.
    uint32_t processFlags = 0;
    VersionInfo* versionInfo = nullptr;
    ControllerMapping* controllerMapping = nullptr;
    PresetManager* presetManager = nullptr;
    GenericPlugin::SharedSettings* sharedSettings = nullptr;
    // The component number is the index in this list; the main preset manager is kept apart.
    std::vector<PresetManager*> componentPresetManagers;
    // Width and height of each layout. loadSettings steps to lower indexes until one fits the
    // screen, so they are expected to run from small to large.
    std::vector<std::pair<int32_t, int32_t>> layouts;
    int32_t defaultLayout = -1;
    int32_t graphicsAccelerationMode = 1;
    bool firstRunOfVersion = false;
    GenericPlugin::VisibleWindowProbe visibleWindowProbe = nullptr;
    GenericPlugin::ScreenSizeProbe screenSizeProbe = nullptr;
    GenericPlugin::ArchiveSource archiveSource = nullptr;
    // While set, both folders come from the overrides, even one that was given as empty.
    bool folderOverrides = false;
    std::string appDataFolder;
    std::string presetFolder;
};

SharedObjects& shared()
{
    // Built on the first call, which the language does once even when several threads arrive
    // together.
    static SharedObjects objects;
    return objects;
}

// Serialises instance counting with the set-up and tear-down of the shared objects, so that
// instances made or destroyed on several threads create and destroy them exactly once, and a
// later instance never sees them half-built.
std::recursive_mutex& sharedLock()
{
    // Recursive, so that a method that initialize or deinitialize calls under the lock can itself
    // call getInstanceCount without blocking.
    static std::recursive_mutex lock;
    return lock;
}

// Guards the UI thread id, which any constructing thread reads.
std::mutex& uiThreadLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and lifecycle

GenericPlugin::GenericPlugin(int32_t channelCount)
    : GenericPluginBase(channelCount), presets(*this), displayCopies(*this)
{
    // The constructing thread owns the instance until a listener is attached from another one.
    ownerThread.store(std::this_thread::get_id());
    bool uiThread;
    {
        std::lock_guard<std::mutex> guard(uiThreadLock());
        uiThread = shared().uiThread == std::this_thread::get_id();
    }
    const VisibleWindowProbe probe = shared().visibleWindowProbe;
    // A queue is made here only on the known UI thread or when the probe reports true; other
    // instances get theirs when setListener attaches a listener.
    if (uiThread || (probe && probe()))
        createEventQueue();
    // Group 0 is the unnamed one, so addParameterGroup with an empty name returns 0.
    groups.push_back("");
}

GenericPlugin::~GenericPlugin()
{
    // A product that never ran deinitialize still leaves the process-wide count right.
    if (initialized)
        deinitialize();
}

void GenericPlugin::createEventQueue()
{
    AsyncEventQueue* queue = AsyncEventQueue::create();
    // Without a queue the instance still works: reportLatency then calls the adapter directly.
    if (queue)
        queue->event.setHandler(NotifyEvent::createHandler(this, &GenericPlugin::handleQueuedEvent));
    eventQueue.reset(queue);
    std::lock_guard<std::mutex> guard(uiThreadLock());
    // The first thread to get here is recorded for the whole process, and later ones do not
    // replace it.
    if (shared().uiThread == std::thread::id())
        shared().uiThread = std::this_thread::get_id();
}

void GenericPlugin::initialize(const std::string& productName)
{
    // A second call must not count the instance again, or the shared objects would outlive the
    // last one.
    if (initialized)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(sharedLock());
        SharedObjects& s = shared();
        if (++s.instanceCount == 1) {
            s.processFlags = 0;
            createSharedObjects(productName);
            // The settings object has to exist before initializeFirstInstance, whose loadSettings
            // fills it.
            settings.reset(createSettings());
            initializeFirstInstance();
        } else {
            settings.reset(createSettings());
            // The shared objects exist by now, but the load also reads the shared settings again,
            // as serializeSettings handles both kinds.
            loadSettings();
        }
        // Saving is turned on only when loading is over, since loading itself sets values, such as
        // a window size fitted to the screen.
        if (settings)
            settings->setSavingEnabled(true);
        if (s.sharedSettings)
            s.sharedSettings->setSavingEnabled(true);
        if (s.controllerMapping)
            s.controllerMapping->changeEvent.addListener(this, &GenericPlugin::onControllerMappingChanged);
        initialized = true;
    }

    // The count is taken at this point, so component managers added later are not part of it.
    presets.open(shared().componentPresetManagers.size());
    undoHistory = std::make_unique<UndoHistory>(this, kUndoCapacity);
    compareStates = std::make_unique<CompareStates>(this);
    displayCopies.build();
}

void GenericPlugin::createSharedObjects(const std::string& productName)
{
    SharedObjects& s = shared();
    s.versionInfo = createVersionInfo(productName);
    s.controllerMapping = new ControllerMapping;
    // The manager starts without a folder; serializeSettings gives it the stored or the default
    // one.
    s.presetManager = new PresetManager("", getPresetFileExtension());
    s.sharedSettings = createSharedSettings();
}

void GenericPlugin::initializeFirstInstance()
{
    SharedObjects& s = shared();
    if (s.versionInfo) {
        std::tm date{};
        // tm counts months from 0 and years from 1900, so month 8 is the ninth and 114 means 1900
        // + 114.
        date.tm_mday = 12;
        date.tm_mon = 8;
        date.tm_year = 114;
        s.versionInfo->setDate(date);
    }
    // The result is false when there is no folder for the map or its file does not load, and only
    // then is the map reset to the factory state.
    if (!revertControllerMapping())
        loadFactoryControllerMapping();
#if defined(_WIN32)
    if (s.versionInfo)
        loadHelpFileName(*s.versionInfo);
#endif
    // This has to come before the check below: it points the preset manager at its folder and sets
    // firstRunOfVersion.
    loadSettings();
    // An empty preset folder, or a version that runs for the first time, gets the factory
    // presets; files already there stay as they are.
    const bool empty =
        s.presetManager && s.presetManager->getFolders().empty() && s.presetManager->getPresetList().empty();
    if (empty || s.firstRunOfVersion)
        installSetupDocuments(false);
}

void GenericPlugin::deinitialize()
{
    if (!initialized)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(sharedLock());
        SharedObjects& s = shared();
        // The handler is removed before the count drops, because the last instance deletes the map
        // it is registered with.
        if (s.controllerMapping)
            s.controllerMapping->changeEvent.removeListener(this, &GenericPlugin::onControllerMappingChanged);
        // This instance's settings object is still alive here, and the save in
        // destroySharedObjects needs it; it is released only further down.
        if (--s.instanceCount == 0)
            destroySharedObjects();
        initialized = false;
    }
    displayCopies.releaseMidiEcho();
    presets.closeCollections();
    settings.reset();
    compareStates.reset();
    undoHistory.reset();
    presets.closeRecord();
}

void GenericPlugin::destroySharedObjects()
{
    SharedObjects& s = shared();
    // Both saves come before any deletion: the settings are stored under the version info's key
    // and take the preset path from the manager, and the map writes itself to its file.
    saveSettings();
    saveControllerMapping();
    delete s.controllerMapping;
    s.controllerMapping = nullptr;
    delete s.presetManager;
    s.presetManager = nullptr;
    delete s.versionInfo;
    s.versionInfo = nullptr;
    delete s.sharedSettings;
    s.sharedSettings = nullptr;
    for (PresetManager* m : s.componentPresetManagers)
        delete m;
    // Emptied, so that a first instance created later numbers its components from 0 again and
    // never meets the deleted managers.
    s.componentPresetManagers.clear();
}

VersionInfo* GenericPlugin::createVersionInfo(const std::string& productName)
{
#if defined(_WIN32)
    return new VersionInfo(productName);
#else
    return new VersionInfo(productName, ORVELLA_PRODUCT_VERSION_TEXT, "");
#endif
}

namespace {

// Extracts a folder of the archive from the set source, else (Windows) from the library's
// resource.
bool installArchiveFolder(std::string_view folderName, const std::string& target, bool overwrite)
{
    // A source that has been set is the only one tried: if it gives no stream, the install fails
    // and the Windows resource is not used instead.
    if (const GenericPlugin::ArchiveSource source = shared().archiveSource) {
        std::unique_ptr<std::istream> stream = source();
        if (!stream)
            return false;
        SetupDocsReader reader(stream.get(), overwrite);
        return reader.installFolder(folderName, target);
    }
#if defined(_WIN32)
    return installSetupDocsFolder(folderName, target, overwrite);
#else
    return false;
#endif
}

} // namespace

bool GenericPlugin::installSetupDocuments(bool overwrite)
{
    PresetManager* manager = shared().presetManager;
    // Without a preset folder there is nowhere to put the presets (an empty target would
    // mean the current directory).
    if (!manager || manager->getPath().empty())
        return false;
    const std::string root = manager->getPath();
    const std::string dataFolder = getAppDataFolder();
    // The result of this step is not passed on; the return value tells about the presets alone.
    if (!dataFolder.empty())
        installArchiveFolder("ApplicationData", dataFolder, overwrite);
    const bool installed = installArchiveFolder("FactoryPresets", root, overwrite);
    // Rescanned whatever the result, so that presets written before a failure are listed too.
    manager->rescan(root);
    return installed;
}

void GenericPlugin::setSetupDocsSource(ArchiveSource source) { shared().archiveSource = source; }

// ---------------------------------------------------------------------------------------------
// Process-wide objects

int32_t GenericPlugin::getInstanceCount()
{
    std::lock_guard<std::recursive_mutex> guard(sharedLock());
    return shared().instanceCount;
}
VersionInfo* GenericPlugin::getVersionInfo() { return shared().versionInfo; }
ControllerMapping* GenericPlugin::getControllerMapping() { return shared().controllerMapping; }
GenericPlugin::SharedSettings* GenericPlugin::getSharedSettings() { return shared().sharedSettings; }
uint32_t GenericPlugin::getProcessFlags() { return shared().processFlags; }

std::thread::id GenericPlugin::getUiThread()
{
    std::lock_guard<std::mutex> guard(uiThreadLock());
    return shared().uiThread;
}

void GenericPlugin::setInterfaceLayouts(std::vector<std::pair<int32_t, int32_t>> layouts)
{
    shared().layouts = std::move(layouts);
}

void GenericPlugin::setVisibleWindowProbe(VisibleWindowProbe probe) { shared().visibleWindowProbe = probe; }

const std::vector<std::pair<int32_t, int32_t>>& GenericPlugin::getInterfaceLayouts() { return shared().layouts; }
void GenericPlugin::setDefaultInterfaceLayout(int32_t index) { shared().defaultLayout = index; }
int32_t GenericPlugin::getDefaultInterfaceLayout() { return shared().defaultLayout; }
int32_t GenericPlugin::getGraphicsAccelerationMode() { return shared().graphicsAccelerationMode; }
bool GenericPlugin::isFirstRunOfVersion() { return shared().firstRunOfVersion; }
void GenericPlugin::setScreenSizeProbe(ScreenSizeProbe probe) { shared().screenSizeProbe = probe; }

bool GenericPlugin::probeScreenSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    ScreenSizeProbe probe = shared().screenSizeProbe;
#if defined(_WIN32)
    if (!probe)
        probe = getLargestScreenSize;
#endif
    if (probe && probe(width, height))
        return true;
    // A failed probe may have written part of a size, so both values are set back.
    width = height = 0;
    return false;
}

void GenericPlugin::setFolderOverrides(const std::string& appDataFolder, const std::string& presetFolder)
{
    SharedObjects& s = shared();
    // Two empty strings switch the overrides off again.
    s.folderOverrides = !appDataFolder.empty() || !presetFolder.empty();
    s.appDataFolder = addTrailingBackslash(appDataFolder);
    s.presetFolder = addTrailingBackslash(presetFolder);
}

std::string GenericPlugin::getAppDataFolder()
{
    const SharedObjects& s = shared();
    if (s.folderOverrides)
        return s.appDataFolder;
#if defined(_WIN32)
    if (s.versionInfo)
        return s.versionInfo->getAppDataFolder();
#endif
    // An empty result means that there is no such folder: the controller map is then not saved,
    // and component managers get no path.
    return {};
}

std::string GenericPlugin::getDefaultPresetFolder()
{
    const SharedObjects& s = shared();
    if (s.folderOverrides)
        return s.presetFolder;
#if defined(_WIN32)
    // The product's documents folder holds its presets.
    if (s.versionInfo)
        return s.versionInfo->getDocumentsFolder();
#endif
    return {};
}

std::unique_ptr<SettingSerializer> GenericPlugin::openSettingsReader(const std::string& keyPath)
{
#if defined(_WIN32)
    return RegistryReader::create(keyPath);
#else
    return MemorySettingStore::process().createReader(keyPath);
#endif
}

std::unique_ptr<SettingSerializer> GenericPlugin::openSettingsWriter(const std::string& keyPath)
{
#if defined(_WIN32)
    return RegistryWriter::create(keyPath);
#else
    return MemorySettingStore::process().createWriter(keyPath);
#endif
}

void GenericPlugin::addComponentPresetManager(const std::string& name, const std::string& extension)
{
    const std::string appData = getAppDataFolder();
    std::string folder;
    if (!appData.empty()) {
        folder = appData + "Component Presets\\" + name + "\\";
        createFolders(folder);
    }
    // Added even without a folder, so that the components that follow keep their numbers.
    shared().componentPresetManagers.push_back(new PresetManager(folder, extension));
}

void GenericPlugin::addOldVersionPresetFolder(int32_t majorVersion)
{
    SharedObjects& s = shared();
    // Only an earlier version's key: a library without a version block reads as 1.0.
    if (!s.versionInfo || !s.presetManager || majorVersion >= s.versionInfo->getVersion().major)
        return;
    // The earlier version keeps its settings under a key of its own, made from the same product
    // name and the older major number.
    std::unique_ptr<SettingSerializer> reader =
        openSettingsReader(makeProductRegistryKey(s.versionInfo->getProductName(), majorVersion));
    if (!reader)
        return;
    const std::string folder = reader->serializeString("PresetFolder", "", "");
    if (folder.empty())
        return;
    // Major version 2 is shown as "V2 Preset Folder".
    std::string displayName("V");
    displayName += std::to_string(majorVersion);
    displayName += " Preset Folder";
    s.presetManager->addFolder(folder, displayName);
}

PresetManager* GenericPlugin::getPresetManager(int32_t component) const
{
    const SharedObjects& s = shared();
    // -1 asks for the main manager, 0 and up for the component ones in the order they were added;
    // other numbers give null.
    if (component == -1)
        return s.presetManager;
    if (component < 0 || component >= static_cast<int32_t>(s.componentPresetManagers.size()))
        return nullptr;
    return s.componentPresetManagers[static_cast<size_t>(component)];
}

// ---------------------------------------------------------------------------------------------
// Settings

void GenericPlugin::serializeSettings(SettingSerializer& serializer)
{
    SharedObjects& s = shared();
    const bool writing = serializer.isWriting();
    if (s.sharedSettings)
        s.sharedSettings->serialize(serializer);
    if (settings)
        settings->serialize(serializer);
    // Taken after the shared settings have been serialized, so that the mode in use follows what
    // was just read; loadSettings may still replace it.
    if (s.sharedSettings)
        s.graphicsAccelerationMode = s.sharedSettings->graphicsAcceleration.get();
    // A stored false does not clear the bit; it goes back to 0 only when a first instance
    // initializes.
    if (!writing && serializer.serializeBool("VST2_DefaultToNoSideChain", false, false))
        s.processFlags |= 1u;

    if (s.presetManager) {
        const std::string current = s.presetManager->getPath();
        const std::string fallback = getDefaultPresetFolder();
        std::string folder = serializer.serializeString("PresetFolder", current, fallback);
        // An unchanged path is not scanned again, which spares later instances the work when they
        // load the same settings.
        if (folder != current) {
            // A folder that is gone gives way to the default one, which the next save stores.
            if (!folderExists(folder))
                folder = fallback;
            s.presetManager->rescan(folder);
        }
    }

    if (s.versionInfo) {
        const std::string version = formatVersion(s.versionInfo->getVersion());
        if (writing) {
            serializer.serializeString("CurrentVersion", version, version);
        } else {
            const std::string stored = serializer.serializeString("CurrentVersion", "", "");
            // Any difference counts, so an older version started after a newer one is a first run
            // too. The stored text changes only when settings are written, so instances that load
            // before that see a first run as well.
            s.firstRunOfVersion = stored != version;
        }
    }
    if (!writing && s.firstRunOfVersion && s.sharedSettings)
        s.sharedSettings->showWelcomeHint.set(true);
}

void GenericPlugin::loadSettings()
{
    SharedObjects& s = shared();
    // The path of the settings key comes from the version info, so without it there is nothing to
    // load.
    if (!s.versionInfo)
        return;
    if (std::unique_ptr<SettingSerializer> reader = openSettingsReader(s.versionInfo->getRegistryKeyPath()))
        serializeSettings(*reader);
    // The maker's key overrides the window kind for this process only.
    if (std::unique_ptr<SettingSerializer> maker = openSettingsReader(getVendorRegistryKey())) {
        // -1 marks an absent value. Any other one goes into the shared mode but not into
        // sharedSettings, so saving does not store it.
        const int32_t mode = maker->serializeInt("GraphicsAcceleration", -1, -1);
        if (mode != -1)
            s.graphicsAccelerationMode = mode;
    }

    // Fitting to the screen matters only when the size can vary: with two or more layouts or a
    // resizable window.
    if (!settings || (s.layouts.size() < 2 && !isInterfaceResizable()))
        return;
    int32_t screenWidth = 0, screenHeight = 0;
    ScreenSizeProbe probe = s.screenSizeProbe;
#if defined(_WIN32)
    if (!probe)
        probe = getLargestScreenSize;
#endif
    // Without a way to list screens (the portable build) the sizes stay as stored.
    if (!probe)
        return;
    // A failed probe counts as a screen of 0 by 0, so layouts of positive size step down to index
    // 0 and the stored width and height become at most 0.
    if (!probe(screenWidth, screenHeight))
        screenWidth = screenHeight = 0;
    // 165 is kept back from the height: 1080 leaves 915, and a screen lower than 165 leaves 0.
    const int32_t usableHeight = std::max(screenHeight - 165, 0);
    int32_t layout = settings->interfaceLayout.get();
    // With layouts of 800x600, 1200x900 and 1600x1200 on a 1920x1080 screen, index 2 fails because
    // 1200 > 915, and index 1 fits with 900. Index 0 is kept even when it is too large, and an
    // index outside the list is left alone.
    while (layout > 0 && layout < static_cast<int32_t>(s.layouts.size()) &&
           (s.layouts[static_cast<size_t>(layout)].first > screenWidth ||
            s.layouts[static_cast<size_t>(layout)].second > usableHeight))
        --layout;
    settings->interfaceLayout.set(layout);
    settings->interfaceWidth.set(std::min(settings->interfaceWidth.get(), screenWidth));
    settings->interfaceHeight.set(std::min(settings->interfaceHeight.get(), usableHeight));
}

void GenericPlugin::saveSettings()
{
    const VersionInfo* info = shared().versionInfo;
    if (!info)
        return;
    if (std::unique_ptr<SettingSerializer> writer = openSettingsWriter(info->getRegistryKeyPath()))
        serializeSettings(*writer);
}

// ---------------------------------------------------------------------------------------------
// MIDI controller map

std::string GenericPlugin::getControllerMappingFolder() const { return getAppDataFolder(); }

bool GenericPlugin::saveControllerMapping()
{
    ControllerMapping* map = getControllerMapping();
    const std::string folder = getControllerMappingFolder();
    if (!map || folder.empty())
        return false;
    // The folder may not exist yet when the map is saved for the first time.
    createFolders(folder);
    std::string path = folder;
    path.append(ControllerMapping::kFileName);
    return map->saveFile(path);
}

bool GenericPlugin::revertControllerMapping()
{
    ControllerMapping* map = getControllerMapping();
    const std::string folder = getControllerMappingFolder();
    if (!map || folder.empty())
        return false;
    std::string path = folder;
    path.append(ControllerMapping::kFileName);
    return map->loadFile(path);
}

void GenericPlugin::loadFactoryControllerMapping()
{
    // The product carries no map resource: the factory map is empty.
    if (ControllerMapping* map = getControllerMapping())
        map->clearAll();
}

// The map is shared by the process, so each initialized instance hears of a change and passes it
// to its own adapter and listener.
void GenericPlugin::onControllerMappingChanged(NotifyEvent::Argument)
{
    if (adapter)
        adapter->controllerMappingChanged();
    notifyListener(kControllerMappingChanged, 0);
}

// ---------------------------------------------------------------------------------------------
// Parameters and batches

int32_t GenericPlugin::addParameterGroup(const std::string& name)
{
    // A name that is already known gives back its index, so equal names share one group.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] == name)
            return static_cast<int32_t>(i);
    }
    groups.push_back(name);
    return static_cast<int32_t>(groups.size()) - 1;
}

// Batches nest: each call needs its own endUpdate, and only the one that brings the count to 0
// reports.
void GenericPlugin::beginUpdate() { nestCount.fetch_add(1); }

void GenericPlugin::endUpdate()
{
    // fetch_sub returns the count before the step, so the 1 is taken off once more to get what is
    // left.
    const int32_t left = nestCount.fetch_sub(1) - 1;
    if (left != 0)
        return;
    // The replace request belongs to this batch only, whether or not it changed anything.
    const bool replace = replaceNext;
    replaceNext = false;
    // Read and cleared in one step, so that two batches closing on different threads cannot both
    // report the same change.
    if (!pendingChange.exchange(false))
        return;
    // Index -1 stands for the batch as a whole. The adapter is told even when the changes carried
    // FromHost, because the pending flag does not record where they came from.
    if (adapter)
        adapter->parameterChanged(-1, replace);
    notifyListener(kParametersChanged, -1);
}

void GenericPlugin::endReplacingUpdate()
{
    // Set before endUpdate, which reads it when the outermost batch closes. If an outer batch is
    // still open, the request stays set and applies to that one.
    replaceNext = true;
    endUpdate();
}

void GenericPlugin::parameterChanged(int32_t index, float value, int32_t flags)
{
    // The change is handled and the preset marked at once, inside a batch too; only the notices
    // wait for its end.
    handleParameterChange(index, value, flags);
    presets.markModified();
    if (nestCount.load() != 0) {
        pendingChange.store(true);
        // A batch that closed in between missed the flag: report here.
        if (nestCount.load() != 0)
            return;
    }
    // A change that came from the host side is not sent back through the adapter, but the listener
    // hears of it either way.
    if ((flags & FromHost) == 0 && adapter)
        adapter->parameterChanged(index, false);
    notifyListener(kParametersChanged, index);
}

void GenericPlugin::receiveMidiMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (adapter)
        adapter->sendMidiMessage(status, data1, data2);
}

// ---------------------------------------------------------------------------------------------
// Listener and notices

void GenericPlugin::notifyListener(int32_t code, int32_t argument)
{
    // The count goes up before the listener is read: whoever detaches a listener and then sees
    // a count of 0 knows that no call to it can still start.
    notificationCount.fetch_add(1);
    // Loaded once, so that the test and the call use the same listener even if setListener swaps
    // it in between.
    if (Listener* l = listener.load())
        l->pluginNotification(code, argument);
    notificationCount.fetch_sub(1);
}

void GenericPlugin::setListener(Listener* newListener)
{
    // The thread that attaches a listener becomes the owner, with a queue made on it. Detaching
    // with null leaves the owner and the queue as they are.
    if (newListener && (!isOwnerThread() || !eventQueue)) {
        ownerThread.store(std::this_thread::get_id());
        createEventQueue();
    }
    listener.store(newListener);
    displayCopies.discardNextMidiEcho();
    // Once the count is 0, no call to the previous listener is still running, so the caller may
    // destroy it. For the same reason this must not be called from inside a notification of this
    // instance: its own count would never drop.
    while (notificationCount.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(kNotificationWaitMs));
}

void GenericPlugin::handleQueuedEvent(NotifyEvent::Argument argument)
{
    // The argument is the address of the queue that fired, and the code and data of the event are
    // read from it.
    const auto* queue = reinterpret_cast<const AsyncEventQueue*>(argument);
    if (!queue)
        return;
    switch (queue->getCode()) {
    case kLatencyChangedEvent:
        if (adapter)
            adapter->latencyChanged();
        break;
    case kProgramChangeEvent: {
        const int64_t data = queue->getData();
        // The low byte is the place within a block of 128 and the bits above it number the block:
        // 0x0203 gives 2 * 128 + 3 = 259. Negative data becomes -1 and loads nothing.
        const int64_t index = data < 0 ? -1 : (data >> 8) * 128 + (data & 255);
        // The data is 64 bits wide, so the index is checked before it is narrowed.
        if (index >= 0 && index <= INT32_MAX)
            loadPresetAtIndex(static_cast<int32_t>(index));
        break;
    }
    default:
        break;
    }
}

bool GenericPlugin::reportLatency(uint32_t samples)
{
    // Comparing and storing in one step means that, of two threads reporting the same new value,
    // only one goes on to tell the adapter.
    if (latency.exchange(samples) == samples)
        return false;
    if (!adapter)
        return true;
    // Off the owner thread the report goes through the owner's queue when it has one that takes
    // it. A model without a queue (never shown an editor, made on a thread without windows) or
    // whose queue refuses (its thread is gone) reports on this thread: the host must hear of
    // every latency change, whichever thread made it.
    if (isOwnerThread() || !eventQueue || !eventQueue->post(kLatencyChangedEvent, 0))
        adapter->latencyChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Unique ID

int32_t GenericPlugin::makeUniqueId(const std::string& id, int32_t flags)
{
    // Packs up to four characters of id into one number, the first in the highest byte, with the
    // fourth replaced when flags ask for it. "Abcd" gives 0x41626364 with flags 0 and 0x41626332
    // with flags 1. Places missing in a shorter id stay 0.
    uint8_t c[4] = {0, 0, 0, 0};
    // Made unsigned first, so that a character from 0x80 up does not spread its sign over the
    // higher bytes.
    for (size_t i = 0; i < 4 && i < id.size(); ++i)
        c[i] = static_cast<uint8_t>(id[i]);
    const bool b0 = flags & 1, b1 = flags & 2, b2 = flags & 4, b3 = flags & 8, b4 = flags & 16;
    uint8_t last = c[3];
    // Bit 4 is tested first, then bits 3, 2, 0 and 1, and lower bits only choose within a case:
    // flags 16 give '7', 17 give '8' and 20 give '9', while 4 gives '1' whatever bits 0 and 1 say.
    if (b4)
        last = b2 ? '9' : (b0 ? '8' : '7');
    else if (b3)
        last = b0 ? '6' : '5';
    else if (b2)
        last = '1';
    else if (b0)
        last = b1 ? '3' : '2';
    else if (b1)
        last = '4';
    const uint32_t value = (uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | last;
    return static_cast<int32_t>(value);
}

} // namespace framework
