// Parameter notices from a host that automates faster than the window draws: one waiting
// refresh per parameter, each showing the latest value, and drains that end.
#include "tests/window/WindowFixture.h"

#include "framework/GenericParameterOwner.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace framework;

namespace {

// Counts the parameters-changed notices the window's interface delivers.
struct NoticeLog : gui::UserInterface::Listener {
    std::vector<int32_t> indices;
    void onInterfaceEvent(int32_t code, int32_t data) override {
        if (code == GenericPlugin::kParametersChanged)
            indices.push_back(data);
    }
    void onHintText(const std::string&) override {}
};

struct ParameterNotices : windowtest::WindowFixture {
    NoticeLog log;
    void SetUp() override {
        open();
        ui->drain();
        ui->addListener(&log);
    }
    void TearDown() override { ui->removeListener(&log); }
    // The host's automation: a plain value between 25 % and 75 % of the range.
    void automate(int32_t index, int step) {
        AbstractPluginParameter* p = parameter(index);
        p->setValue(p->fromNormalized(0.25f + 0.5f * float(step % 17) / 16.0f), GenericParameterOwner::FromHost);
    }
};

TEST_F(ParameterNotices, ManyChangesBeforeADrainQueueOneRefreshPerParameter) {
    for (int n = 0; n < 500; ++n)
        for (int32_t index : {8, 9, 17})
            automate(index, n);
    model.notifyListener(GenericPlugin::kParametersChanged, -1);
    model.notifyListener(GenericPlugin::kParametersChanged, -1);
    // Indices the window has no parameter for pass unchanged.
    model.notifyListener(GenericPlugin::kParametersChanged, 9999);
    ui->drain();
    EXPECT_EQ(log.indices, (std::vector<int32_t>{8, 9, 17, -1, 9999}));
    // Once delivered, the next change queues its notice again.
    log.indices.clear();
    automate(9, 3);
    automate(9, 4);
    ui->drain();
    EXPECT_EQ(log.indices, (std::vector<int32_t>{9}));
}

TEST_F(ParameterNotices, ADrainEndsWhileAnotherThreadKeepsAutomating) {
    // Each refresh takes longer than the host's interval between changes.
    struct SlowListener : gui::UserInterface::Listener {
        void onInterfaceEvent(int32_t code, int32_t) override {
            if (code == GenericPlugin::kParametersChanged)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        void onHintText(const std::string&) override {}
    } slow;
    ui->addListener(&slow);
    std::atomic<bool> running{true};
    std::atomic<int> changes{0};
    std::thread automation([&] {
        // It stops by itself too, so that a drain that waits for it still ends.
        for (int n = 0; n < 3000 && running.load(); ++n) {
            for (int32_t index : {8, 9, 17})
                automate(index, n);
            changes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    while (changes.load() < 10)
        std::this_thread::yield();
    // Every drain returns with the host still running, after a handful of refreshes.
    size_t most = 0;
    for (int k = 0; k < 20; ++k) {
        const size_t before = log.indices.size();
        ui->drainQueue(ui->getParameterQueue());
        most = std::max(most, log.indices.size() - before);
    }
    running.store(false);
    automation.join();
    ui->removeListener(&slow);
    EXPECT_LE(most, 3u);
    // The last values reach the window.
    ui->drain();
    log.indices.clear();
    ui->drain();
    EXPECT_TRUE(log.indices.empty());
}

} // namespace
