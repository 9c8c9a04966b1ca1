// The plug-in model: batches, notices, the running-notification count, display data, the
// process-wide objects and the queued events.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/StdAsyncEventQueue.h"
#include "framework/ControllerMapping.h"
#include "framework/DisplayDataProxies.h"
#include "tests/framework/PluginModelFixture.h"

using namespace framework;

namespace {

constexpr int32_t kChanged = GenericPlugin::kParametersChanged;

TEST_F(PluginModelTest, ChangeOutsideBatchReachesAdapterAndListener)
{
    plugin->set(1, 0.9f);
    ASSERT_EQ(adapter.changes.size(), 1u);
    EXPECT_EQ(adapter.changes[0].index, 1);
    EXPECT_FALSE(adapter.changes[0].replace);
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{kChanged, 1}}));
    // A change made through a parameter also marks the current preset as modified.
    EXPECT_TRUE(plugin->getCurrentPreset()->modified.get());

    // From the host side: the listener hears of it, the host is not told again.
    clearRecords();
    plugin->set(2, 0.1f, GenericParameterOwner::FromHost);
    EXPECT_TRUE(adapter.changes.empty());
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{kChanged, 2}}));

    // A value that does not change tells nobody.
    clearRecords();
    plugin->set(2, 0.1f);
    EXPECT_TRUE(adapter.changes.empty());
    EXPECT_TRUE(listener.notices.empty());
}

TEST_F(PluginModelTest, BatchDeliversOneChangeOfAllParameters)
{
    // The depth goes to 2 here, so the first endUpdate brings it to 1 and must stay silent.
    plugin->beginUpdate();
    plugin->beginUpdate();
    // The new values 0.6, 0.7, 0.8 and 0.9 all differ from the defaults, so four real changes are
    // folded into one report.
    for (int32_t i = 0; i < TestPlugin::kParameterCount; ++i)
        plugin->set(i, 0.6f + 0.1f * float(i));
    plugin->endUpdate();
    EXPECT_TRUE(adapter.changes.empty()) << "only the outermost end reports";
    EXPECT_TRUE(listener.notices.empty());
    plugin->endUpdate();

    ASSERT_EQ(adapter.changes.size(), 1u);
    // Index -1 stands for all parameters; a single change carries its own index.
    EXPECT_EQ(adapter.changes[0].index, -1);
    EXPECT_FALSE(adapter.changes[0].replace);
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{kChanged, -1}}));

    // A batch that changes nothing sends nothing.
    clearRecords();
    plugin->beginUpdate();
    // Writing a parameter's own value back is no change, so the batch has nothing to report when
    // it closes.
    plugin->set(0, plugin->value(0));
    plugin->endUpdate();
    EXPECT_TRUE(adapter.changes.empty());
    EXPECT_TRUE(listener.notices.empty());
}

TEST_F(PluginModelTest, ReplaceRequestDoesNotOutliveItsBatch)
{
    // A restore whose values all equal the current ones changes nothing...
    GenericPlugin::State same;
    // Capturing and restoring at once gives a restore in which every value already matches.
    plugin->captureState(same);
    plugin->restoreState(same);
    EXPECT_TRUE(adapter.changes.empty());

    // ...and the next ordinary batch is not reported as a replacement.
    plugin->beginUpdate();
    plugin->set(0, 0.77f);
    plugin->endUpdate();
    ASSERT_EQ(adapter.changes.size(), 1u);
    // If the request to replace were cleared only when a change is sent, the empty restore above
    // would leave it set and this flag would be true.
    EXPECT_FALSE(adapter.changes[0].replace);
}

TEST_F(PluginModelTest, NoticesRunWithTheCountRaised)
{
    plugin->set(0, 0.5f);
    // The mapping is shared by the process, yet a change to it reaches this model's adapter and
    // listener.
    GenericPlugin::getControllerMapping()->setEntry(3, 1);
    plugin->setChannelCount(1);
    // Repeats the current channel count and must add no notice, which is why three are expected
    // below and not four.
    plugin->setChannelCount(1);

    EXPECT_EQ(listener.notices, (std::vector<Notice>{{kChanged, 0},
                                                     {GenericPlugin::kControllerMappingChanged, 0},
                                                     {GenericPlugin::kDisplayLayoutChanged, 0}}));
    EXPECT_EQ(adapter.mappingChanges, 1);
    // The listener sampled the count inside each call, where it has to include the call in
    // progress. After the calls it must be back at 0.
    for (int32_t seen : listener.countsSeen)
        EXPECT_EQ(seen, 1);
    EXPECT_EQ(plugin->getNotificationCount(), 0);

    // Without a listener nothing is sent and the count stays balanced.
    plugin->setListener(nullptr);
    listener.notices.clear();
    plugin->set(0, 0.2f);
    // Calls the notifier directly, as a second route besides the parameter change, to show that
    // neither raises the count for good.
    plugin->notifyListener(GenericPlugin::kProcessorEvent, 7);
    EXPECT_TRUE(listener.notices.empty());
    EXPECT_EQ(plugin->getNotificationCount(), 0);
}

// A listener that holds the notification open until told to return.
class BlockingListener : public GenericPlugin::Listener {
public:
    CriticalSection* getUserInterfaceLock() override { return nullptr; }
    void pluginNotification(int32_t, int32_t) override
    {
        // Tells the test thread that the call is under way, so that it can start detaching at the
        // right moment.
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returned = true;
    }
    // Atomic because the notifying thread and the test thread both use them without a lock.
    std::atomic<bool> entered{false}, release{false}, returned{false};
};

// Detaching must block until a running notification has returned, or the caller could destroy a
// listener that is still executing. One thread is held inside the listener while another tries to
// detach it.
TEST_F(PluginModelTest, DetachWaitsForRunningNotification)
{
    BlockingListener blocking;
    plugin->setListener(&blocking);
    std::thread notifier([&] { plugin->notifyListener(GenericPlugin::kProcessorEvent, 1); });
    // Without this wait the detach could win the race and find no notification running.
    while (!blocking.entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(plugin->getNotificationCount(), 1);

    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        plugin->setListener(nullptr);
        detached = true;
    });
    // Gives the detaching thread time to return too early. If that thread starts late the check
    // merely passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(detached) << "detached while the listener was still being called";
    // Has to come before the joins: the notifier waits for this flag and the detacher waits for
    // the notifier.
    blocking.release = true;
    detacher.join();
    notifier.join();
    EXPECT_TRUE(blocking.returned);
    EXPECT_TRUE(detached);
    EXPECT_EQ(plugin->getListener(), nullptr);
}

TEST_F(PluginModelTest, MidiFromTheWindowGoesToTheAdapter)
{
    plugin->receiveMidiMessage(0x90, 60, 100);
    ASSERT_EQ(adapter.midi.size(), 1u);
    EXPECT_EQ(adapter.midi[0], (std::vector<uint8_t>{0x90, 60, 100}));
}

TEST_F(PluginModelTest, QueuedEvents)
{
    plugin->deliver(GenericPlugin::kLatencyChangedEvent, 0);
    EXPECT_EQ(adapter.latencyChanges, 1);

    struct Case {
        int32_t presets;
        int64_t data;
        std::vector<int32_t> loaded;
    };
    // The high byte of the data is the bank and the low byte the program, with 128 programs to a
    // bank: 0x0205 gives 2 * 128 + 5 = 261. A library of 261 presets ends at index 260, so the
    // same data loads nothing there.
    const Case cases[] = {
        {300, 0x0205, {2 * 128 + 5}}, // bank 2, program 5
        {300, 0x0000, {0}},
        {261, 0x0205, {}},            // one past the end
        {300, -1, {}},
    };
    for (const Case& c : cases) {
        plugin->presetCount = c.presets;
        // Cleared for each case, so a preset loaded by an earlier one cannot satisfy a later
        // check.
        plugin->loadedPresets.clear();
        plugin->deliver(GenericPlugin::kProgramChangeEvent, c.data);
        EXPECT_EQ(plugin->loadedPresets, c.loaded) << "data " << c.data;
    }
    plugin->deliver(99, 0); // unknown codes are ignored
    EXPECT_EQ(adapter.latencyChanges, 1);
}

TEST_F(PluginModelTest, LatencyReportedAtOnceOnOwnerThreadElseQueued)
{
    // The fixture attached the listener on this thread, so the adapter is told before the call
    // returns. The result is true for a new value and false for a repeated one.
    EXPECT_TRUE(plugin->reportLatency(512));
    EXPECT_EQ(adapter.latencyChanges, 1);
    EXPECT_FALSE(plugin->reportLatency(512));
    EXPECT_EQ(adapter.latencyChanges, 1);

    ASSERT_NE(plugin->getEventQueue(), nullptr) << "attaching a listener gives the model a queue";
    std::thread other([&] { plugin->reportLatency(1024); });
    other.join();
    // The new latency can be read at once, although the adapter has yet to hear of it.
    EXPECT_EQ(plugin->getLatency(), 1024u);
    EXPECT_EQ(adapter.latencyChanges, 1) << "not called on the foreign thread";
#if !defined(_WIN32)
    // This queue runs its events when dispatchPending is called, so the test decides when the
    // adapter is told. One event was waiting, which takes the count from 1 to 2.
    auto* queue = static_cast<StdAsyncEventQueue*>(plugin->getEventQueue());
    EXPECT_EQ(queue->dispatchPending(), 1u);
    EXPECT_EQ(adapter.latencyChanges, 2);
#endif
}

TEST(GenericPluginThreads, ModelOnThreadWithoutWindowsHasNoQueueUntilListenerAttaches)
{
    std::unique_ptr<TestPlugin> model;
    // The model is built on a thread that ends before the checks, so the test thread cannot be its
    // owner.
    std::thread maker([&] { model = std::make_unique<TestPlugin>(); });
    maker.join();
    EXPECT_EQ(model->getEventQueue(), nullptr);
    EXPECT_FALSE(model->isOwnerThread());

    FakeListener listener;
    // Attaching a listener makes the calling thread the owner and gives the model its queue.
    model->setListener(&listener);
    EXPECT_NE(model->getEventQueue(), nullptr);
    EXPECT_TRUE(model->isOwnerThread());
    model->setListener(nullptr);

    // A thread that shows a window gets its queue at construction.
    GenericPlugin::setVisibleWindowProbe([] { return true; });
    std::unique_ptr<TestPlugin> windowed;
    // Built just like the first model; the probe's answer is what makes the difference.
    std::thread maker2([&] { windowed = std::make_unique<TestPlugin>(); });
    maker2.join();
    // The probe is shared by the process, so it is removed again to keep it from affecting later
    // models. The join comes first because the constructor on the other thread depends on it.
    GenericPlugin::setVisibleWindowProbe(nullptr);
    EXPECT_NE(windowed->getEventQueue(), nullptr);
}

TEST(GenericPluginThreads, LatencyChangedOffTheOwnerThreadWithoutQueueIsReportedThere)
{
    // Made on a thread without windows and never shown: no queue to reach its owner through.
    std::unique_ptr<TestPlugin> model;
    std::thread maker([&] { model = std::make_unique<TestPlugin>(); });
    maker.join();
    ASSERT_EQ(model->getEventQueue(), nullptr);
    FakeAdapter adapter;
    model->setAdapter(&adapter);
    std::thread::id changer;
    // With no queue to post to, the report falls back to a direct call on whichever thread changed
    // the latency. The repeated value is still filtered out.
    std::thread other([&] {
        changer = std::this_thread::get_id();
        EXPECT_TRUE(model->reportLatency(5120));
        EXPECT_FALSE(model->reportLatency(5120));
    });
    other.join();
    EXPECT_EQ(adapter.latencyChanges, 1);
    // The join above makes it safe to read what the other thread wrote.
    EXPECT_EQ(adapter.latencyThread, changer);
    EXPECT_EQ(model->getLatency(), 5120u);
    // The adapter was declared after the model and is destroyed before it, so the model has to let
    // go of it here.
    model->setAdapter(nullptr);
}

TEST(GenericPluginLifecycle, FirstInstanceCreatesAndLastDestroysSharedObjects)
{
    TestPlugin::resetCounts();
    // The checks below need a process with no live model; one left over from elsewhere would
    // already hold the shared objects.
    ASSERT_EQ(GenericPlugin::getInstanceCount(), 0);
    EXPECT_EQ(GenericPlugin::getControllerMapping(), nullptr);

    auto first = std::make_unique<TestPlugin>();
    ControllerMapping* map = GenericPlugin::getControllerMapping();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(GenericPlugin::getVersionInfo(), nullptr);
    // tm_year counts from 1900 and tm_mon from 0, so 8 is the ninth month.
    EXPECT_EQ(GenericPlugin::getVersionInfo()->getDate().tm_year, 114);
    EXPECT_EQ(GenericPlugin::getVersionInfo()->getDate().tm_mon, 8);
    EXPECT_EQ(GenericPlugin::getVersionInfo()->getDate().tm_mday, 12);
    EXPECT_NE(GenericPlugin::getSharedSettings(), nullptr);
    EXPECT_TRUE(GenericPlugin::getSharedSettings()->isSavingEnabled());
    EXPECT_TRUE(first->getSettings()->isSavingEnabled());

    auto second = std::make_unique<TestPlugin>();
    EXPECT_EQ(GenericPlugin::getControllerMapping(), map) << "one map for the process";
    EXPECT_EQ(GenericPlugin::getInstanceCount(), 2);

    // Both models hear of a change of the shared map.
    FakeAdapter a1, a2;
    first->setAdapter(&a1);
    second->setAdapter(&a2);
    map->setEntry(5, 2);
    EXPECT_EQ(a1.mappingChanges, 1);
    EXPECT_EQ(a2.mappingChanges, 1);

    first.reset();
    EXPECT_EQ(TestPlugin::destroyCount, 0);
    EXPECT_EQ(GenericPlugin::getControllerMapping(), map);
    // Had the first model stayed registered with the map, this change would call into a destroyed
    // object.
    map->setEntry(6, 2);
    EXPECT_EQ(a2.mappingChanges, 2) << "the departed model no longer listens";

    second.reset();
    EXPECT_EQ(TestPlugin::createCount, 1);
    EXPECT_EQ(TestPlugin::destroyCount, 1);
    EXPECT_EQ(TestPlugin::saveMapCount, 1) << "the last instance saves the map";
    EXPECT_EQ(GenericPlugin::getControllerMapping(), nullptr);
    EXPECT_EQ(GenericPlugin::getVersionInfo(), nullptr);
    EXPECT_EQ(GenericPlugin::getSharedSettings(), nullptr);
    EXPECT_EQ(GenericPlugin::getInstanceCount(), 0);

    // A later first instance builds them again (as after the VST 3 factory's temporary model).
    auto again = std::make_unique<TestPlugin>();
    // The counts were not reset, so the second build brings this to 2. Entry 5, set to 2 earlier,
    // is unassigned again because the map is new and TestPlugin's save hook stores nothing.
    EXPECT_EQ(TestPlugin::createCount, 2);
    EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(5), ControllerMapping::kUnassigned);
}

TEST(GenericPluginLifecycle, InstancesOnTwoThreadsShareOneSetOfObjects)
{
    for (int round = 0; round < 20; ++round) {
        TestPlugin::resetCounts();
        std::atomic<bool> go{false};
        std::vector<ControllerMapping*> seen[2];
        // Each thread spins until go is set, so both start creating models at nearly the same
        // time. Its models live until the function returns, and it writes to its own list, so the
        // lists need no lock.
        auto work = [&](int t) {
            while (!go)
                std::this_thread::yield();
            std::vector<std::unique_ptr<TestPlugin>> models;
            for (int i = 0; i < 4; ++i) {
                models.push_back(std::make_unique<TestPlugin>(2));
                seen[t].push_back(GenericPlugin::getControllerMapping());
            }
        };
        // The main thread holds one instance for the whole round so both threads see the same map.
        auto holder = std::make_unique<TestPlugin>();
        ControllerMapping* map = GenericPlugin::getControllerMapping();
        std::thread t0(work, 0), t1(work, 1);
        go = true;
        t0.join();
        t1.join();
        for (auto& list : seen)
            for (ControllerMapping* m : list)
                EXPECT_EQ(m, map);
        // Released after both joins, which makes the holder the last of nine instances and its end
        // the single destruction.
        holder.reset();
        EXPECT_EQ(TestPlugin::createCount, 1);
        EXPECT_EQ(TestPlugin::destroyCount, 1);
        EXPECT_EQ(GenericPlugin::getInstanceCount(), 0);

        // Without a holder the threads race for first and last instance.
        TestPlugin::resetCounts();
        // Must be lowered before the new threads start, or they would run without waiting for each
        // other.
        go = false;
        std::thread t2(work, 0), t3(work, 1);
        go = true;
        t2.join();
        t3.join();
        EXPECT_EQ(GenericPlugin::getInstanceCount(), 0);
        // The number of builds depends on timing: one if the threads overlap, two if one finishes
        // before the other begins. Each build must be matched by a destruction.
        EXPECT_EQ(TestPlugin::createCount, TestPlugin::destroyCount);
        EXPECT_GE(TestPlugin::createCount, 1);
        for (auto& list : seen)
            for (ControllerMapping* m : list)
                EXPECT_NE(m, nullptr) << "an instance saw the shared objects missing";
        seen[0].clear();
        seen[1].clear();
    }
}

// A model that keeps its MIDI map file in a folder of the test's own.
class MapFilePlugin : public TestPlugin {
public:
    // Static because initialize needs the folder during construction, before a test could set a
    // member on the object.
    static inline std::string folder;
    // The most derived class runs set-up and tear-down, so its overrides take part.
    MapFilePlugin() : TestPlugin(2, false) { initialize("Test Product"); }
    // Ends the model while this class's overrides are still in place, so the map is saved to the
    // test's folder. TestPlugin's destructor then calls deinitialize a second time.
    ~MapFilePlugin() override { deinitialize(); }
    // Skips TestPlugin's counting version and goes to the real one, so saveMapCount does not move
    // for this class.
    bool saveControllerMapping() override { return GenericPlugin::saveControllerMapping(); }
    bool revertControllerMapping() override
    {
        reverted = GenericPlugin::revertControllerMapping();
        return reverted;
    }
    static inline bool reverted = false;

protected:
    std::string getControllerMappingFolder() const override { return folder; }
};

TEST(GenericPluginLifecycle, LastInstanceSavesTheMapAndTheFirstReadsItBack)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "orvella_model_map_test";
    // A file left by an interrupted run would make the first model find a saved map.
    fs::remove_all(dir);
    fs::create_directories(dir);
    MapFilePlugin::folder = (dir / "").string();

    {
        // The model is the sole instance in each block, so the end of the block destroys the
        // shared objects and saves the map.
        MapFilePlugin model;
        EXPECT_FALSE(MapFilePlugin::reverted) << "no saved map yet: the factory map";
        EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), ControllerMapping::kUnassigned);
        GenericPlugin::getControllerMapping()->setEntry(7, 2);
    }
    EXPECT_EQ(fs::file_size(dir / "MidiControllerMap.vtm"), ControllerMapping::kBlockSize);
    {
        MapFilePlugin model;
        EXPECT_TRUE(MapFilePlugin::reverted);
        // The value can only have come from the file, since the earlier map went away with the
        // first block.
        EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), 2u);
    }
    // A damaged file is refused and the factory map used instead.
    fs::resize_file(dir / "MidiControllerMap.vtm", 100);
    {
        // The file was cut to 100 bytes, so reading it back fails and entry 7 loses the 2 it held.
        MapFilePlugin model;
        EXPECT_FALSE(MapFilePlugin::reverted);
        EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), ControllerMapping::kUnassigned);
    }
    fs::remove_all(dir);
}

TEST(GenericPluginIds, UniqueIdVariants)
{
    // Packs four characters into one integer with the first in the top byte, so 'K' lands in bits
    // 24 to 31.
    auto id = [](const char* s) {
        return int32_t(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
                       uint8_t(s[3]));
    };
    struct Case {
        int32_t flags;
        const char* expected;
    };
    // The flags replace the last character, and some take precedence over others. 4 and 5 both
    // give '1', so 1 is ignored beside 4; 24 | 1 gives '8' just as 17 does, so 8 is ignored beside
    // 16. Flag 32 alone leaves the id as it was.
    const Case cases[] = {
        {0, "Kw7m"},  {1, "Kw72"},  {3, "Kw73"},  {2, "Kw74"},  {4, "Kw71"},  {5, "Kw71"},
        {8, "Kw75"},  {9, "Kw76"},  {16, "Kw77"}, {17, "Kw78"}, {20, "Kw79"}, {24 | 1, "Kw78"},
        {32, "Kw7m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GenericPlugin::makeUniqueId("Kw7m", c.flags), id(c.expected)) << "flags " << c.flags;
}

// ---------------------------------------------------------------------------------------------
// Display data

class DisplayPlugin : public TestPlugin {
public:
    // Holds back initialize until the display sources are declared. One single source and one
    // per-channel source on two channels make three level proxies.
    DisplayPlugin() : TestPlugin(2, false)
    {
        setAudioSourceCount(1);
        setSingleLevelSourceCount(1);
        setChannelLevelSourceCount(1);
        setMidiEcho(true);
        initialize("Test Product");
    }
};

// One display-data stream as the processor writes it: one audio source (1 channel, 1 frame of
// 2 samples), levels of the single source and of the per-channel source for each channel, then
// echoed MIDI messages.
std::string makeStream(float single, float left, float right, const std::vector<std::vector<uint8_t>>& midi)
{
    std::ostringstream out;
    BinaryDataWriter w(&out);
    w.writeUInt32(1);
    w.writeUInt32(1);
    w.writeUInt32(2);
    w.writeFloat(0.5f);
    w.writeFloat(-0.5f);
    // A level record is three floats. All three get the same value, so a test may read any index.
    for (float level : {single, left, right})
        for (int i = 0; i < 3; ++i)
            w.writeFloat(level);
    for (const auto& m : midi) {
        // The leading 1 announces a message of three bytes, and a 0 in that place ends the list.
        const uint8_t b[4] = {1, m[0], m[1], m[2]};
        w.writeBytes(b, 4);
    }
    const uint8_t end = 0;
    w.writeBytes(&end, 1);
    return out.str();
}

TEST(GenericPluginDisplay, StreamReadUnderTheWindowLock)
{
    DisplayPlugin plugin;
    FakeListener listener;
    plugin.setListener(&listener);
    ASSERT_EQ(plugin.getLevelProxyCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(plugin.getLevelProxy(i)->getLevel(0), -180.0f);

    // The first read after attaching drops MIDI echoed while no window looked.
    std::istringstream first(makeStream(-10, -20, -30, {{0x90, 1, 2}}));
    BinaryDataReader r1(&first);
    plugin.applyDisplayData(r1);
    // One request for the lock covers the whole read.
    EXPECT_EQ(listener.lockRequests, 1);
    EXPECT_EQ(plugin.getLevelProxy(0)->getLevel(1), -10.0f);
    EXPECT_EQ(plugin.getChannelLevelProxy(0, 0)->getLevel(0), -20.0f);
    EXPECT_EQ(plugin.getChannelLevelProxy(0, 1)->getLevel(2), -30.0f);
    EXPECT_EQ(plugin.getAudioProxy(0)->getFrameCount(), 1);
    GenericPlugin::EchoedMidi m{};
    EXPECT_FALSE(plugin.getMidiEchoQueue()->pop(m));

    std::istringstream second(makeStream(-1, -2, -3, {{0x90, 60, 100}, {0x80, 60, 0}}));
    BinaryDataReader r2(&second);
    plugin.applyDisplayData(r2);
    // Messages leave the queue in stream order, and pop returns false once it is empty.
    ASSERT_TRUE(plugin.getMidiEchoQueue()->pop(m));
    EXPECT_EQ(m.status, 0x90);
    EXPECT_EQ(m.data1, 60);
    ASSERT_TRUE(plugin.getMidiEchoQueue()->pop(m));
    EXPECT_EQ(m.status, 0x80);
    EXPECT_FALSE(plugin.getMidiEchoQueue()->pop(m));
    EXPECT_EQ(plugin.getNotificationCount(), 0);

    // A stream cut short keeps what did not arrive.
    std::string cut = makeStream(-7, -8, -9, {});
    // The full stream is 12 + 8 + 36 + 1 = 57 bytes, so 37 remain. The first level record ends at
    // byte 32 and arrives whole, while the last would begin at byte 44 and keeps -3 from the
    // second stream.
    cut.resize(cut.size() - 20);
    std::istringstream third(cut);
    BinaryDataReader r3(&third);
    plugin.applyDisplayData(r3);
    EXPECT_EQ(plugin.getLevelProxy(0)->getLevel(0), -7.0f);
    EXPECT_EQ(plugin.getChannelLevelProxy(0, 1)->getLevel(0), -3.0f);
    // The listener is destroyed before the plug-in, so it must be detached first.
    plugin.setListener(nullptr);
}

TEST(GenericPluginDisplay, LevelResetRequestsOneBytePerProxy)
{
    DisplayPlugin plugin;
    plugin.getLevelProxy(2)->resetPeaks();
    std::ostringstream out;
    BinaryDataWriter w(&out);
    plugin.writeLevelResetRequests(w);
    // The length is given because the text contains zero bytes, at the first of which a plain
    // literal would end. The 1 sits in third place, for proxy 2.
    EXPECT_EQ(out.str(), std::string("\0\0\1", 3));

    std::ostringstream again;
    BinaryDataWriter w2(&again);
    plugin.writeLevelResetRequests(w2);
    EXPECT_EQ(again.str(), std::string("\0\0\0", 3)) << "a request is sent once";
}

TEST(GenericPluginDisplay, CombinedLevelFollowsTheChannelCount)
{
    DisplayPlugin plugin;
    FakeListener listener;
    plugin.setListener(&listener);
    plugin.getChannelLevelProxy(0, 0)->setLevel(0, -20.0f);
    plugin.getChannelLevelProxy(0, 1)->setLevel(0, -6.0f);
    CombinedLevelSource* combined = plugin.getCombinedLevelSource();
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(plugin.getCombinedLevelSource(), combined);
    EXPECT_EQ(combined->getLevel(0), -6.0f) << "the louder channel";

    plugin.setChannelCount(1);
    EXPECT_EQ(listener.count(GenericPlugin::kDisplayLayoutChanged), 1);
    EXPECT_EQ(plugin.getCombinedLevelSource(), combined) << "re-pointed, not replaced";
    // With one channel left, the louder level of the second no longer counts.
    EXPECT_EQ(combined->getLevel(0), -20.0f);

    plugin.setChannelCount(0);
    EXPECT_EQ(combined->getLevel(0), -180.0f) << "no channel, no level";
    plugin.setChannelCount(2);
    // The second channel's proxy kept its -6 while it was left out, so the old result returns
    // without new data.
    EXPECT_EQ(combined->getLevel(0), -6.0f);
    // One per-channel source is declared, so index 1 has nothing to combine.
    EXPECT_EQ(plugin.getCombinedLevelSource(1), nullptr);
    plugin.setListener(nullptr);
}

} // namespace
