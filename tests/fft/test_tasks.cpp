// Time-sliced task lists and the FFT tasks.
#include "dsp/fft/FFTPasses.h"
#include "dsp/fft/FFTTask.h"
#include "dsp/fft/GranularTaskList.h"
#include "tests/fft/fft_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dsp;

namespace {

// Records what the list asks of it.
struct Log {
    std::vector<std::string> calls;
    std::int64_t units = 0;  // work units run over all tasks
};

class RecordingTask : public GranularTask {
public:
    RecordingTask(Log& log, std::string name, std::int32_t steps, std::int32_t cost = 1)
        : log(log), name(std::move(name)), steps(steps) {
        costPerStep = cost;
    }
    void prepare() override { stepCount = steps; }
    void begin(std::int32_t leftover) override { log.calls.push_back(name + ".begin " + std::to_string(leftover)); }
    void runSteps(std::int32_t first, std::int32_t count) override {
        EXPECT_EQ(first, next) << name;
        next = first + count;
        log.units += std::int64_t(count) * costPerStep;
        log.calls.push_back(name + ".run " + std::to_string(first) + " " + std::to_string(count));
    }
    void finish() override {
        EXPECT_EQ(next, stepCount) << name;
        next = 0;
        log.calls.push_back(name + ".finish");
    }

    Log& log;
    std::string name;
    std::int32_t steps;
    std::int32_t next = 0;
};

TEST(GranularTaskList, BudgetFollowsElapsedShareOfPeriod) {
    Log log;
    GranularTaskList list;
    list.insertFront(new RecordingTask(log, "a", 1000));
    list.setPeriod(100);
    list.restart();
    EXPECT_EQ(list.total(), 1000);
    for (int call = 1; call <= 10; ++call) {
        const std::int64_t before = log.units;
        const bool last = list.advance(10);
        EXPECT_EQ(log.units - before, 100) << call;
        EXPECT_EQ(last, call == 10) << call;
    }
    EXPECT_FALSE(list.advance(10));  // completed: nothing more until a restart
    EXPECT_EQ(log.units, 1000);

    // One call past the period runs everything at once.
    list.restart();
    EXPECT_TRUE(list.advance(150));
    EXPECT_EQ(log.units, 2000);
}

TEST(GranularTaskList, UnevenBlocksOverSeveralTasksStayOnTheLine) {
    Log log;
    GranularTaskList list;
    list.insertFront(new RecordingTask(log, "a", 300));
    list.insertFront(new RecordingTask(log, "b", 7));
    list.insertFront(new RecordingTask(log, "c", 700));
    list.setPeriod(441);
    list.restart();
    ASSERT_EQ(list.total(), 1007);
    std::int64_t progress = 0;
    const std::int32_t pieces[] = {1, 13, 64, 3, 256, 100, 4};  // 441 samples in all
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        EXPECT_EQ(list.advance(pieces[i]), i + 1 == std::size(pieces)) << i;
        progress += pieces[i];
        EXPECT_EQ(log.units, 1007 * progress / 441) << i;
    }
    EXPECT_FALSE(list.advance(0));
    EXPECT_FALSE(list.advance(17));
    EXPECT_EQ(log.units, 1007);
    // Tasks ran in insertion order, each begun once before its steps and finished once after.
    std::vector<std::string> firsts;
    for (const auto& c : log.calls)
        if (c.find(".begin") != std::string::npos || c.find(".finish") != std::string::npos) firsts.push_back(c);
    EXPECT_EQ(firsts, (std::vector<std::string>{"a.begin 0", "a.finish", "b.begin 0", "b.finish", "c.begin 0", "c.finish"}));
}

TEST(GranularTaskList, UnspentUnitsCarryOverToTheNextCall) {
    Log log;
    GranularTaskList list;
    list.insertFront(new RecordingTask(log, "t", 10, 3));
    list.setPeriod(30);
    list.restart();
    ASSERT_EQ(list.total(), 30);
    EXPECT_FALSE(list.advance(10));  // budget 10: three steps, one unit left over
    EXPECT_EQ(log.calls, (std::vector<std::string>{"t.begin 1", "t.run 0 3"}));
    EXPECT_EQ(list.done(), 9);
    EXPECT_FALSE(list.advance(2));  // budget 1 + 2 = 3: one step
    EXPECT_EQ(log.calls.back(), "t.run 3 1");
    EXPECT_EQ(log.units, 12);
    EXPECT_TRUE(list.advance(18));
    EXPECT_EQ(log.units, 30);
}

TEST(GranularTaskList, DisabledTasksCostNothingAndAreNeverCalled) {
    Log log;
    GranularTaskList list;
    auto* a = new RecordingTask(log, "a", 50);
    auto* b = new RecordingTask(log, "b", 500);
    auto* c = new RecordingTask(log, "c", 50);
    list.insertFront(a);
    list.insertFront(b);
    list.insertFront(c);
    b->enabled = false;
    list.setPeriod(10);
    list.restart();
    EXPECT_EQ(list.total(), 100);
    EXPECT_FALSE(list.advance(5));
    EXPECT_TRUE(list.advance(5));
    for (const auto& call : log.calls) EXPECT_EQ(call.rfind("b.", 0), std::string::npos) << call;

    // No enabled task: nothing to run, never "finished now".
    a->enabled = false;
    c->enabled = false;
    list.restart();
    EXPECT_EQ(list.total(), 0);
    EXPECT_FALSE(list.advance(100));
}

// The owner may change enabled flags after a restart; the list must then stop at its end instead
// of running past it, whatever the total says.
TEST(GranularTaskList, FlagsChangedAfterRestartNeverRunPastTheEnd) {
    Log log;
    GranularTaskList list;
    auto* a = new RecordingTask(log, "a", 40);
    auto* b = new RecordingTask(log, "b", 60);
    list.insertFront(a);
    list.insertFront(b);
    list.setPeriod(100);
    list.restart();
    b->enabled = false;  // total still counts b's 60 units
    EXPECT_FALSE(list.advance(30));
    EXPECT_TRUE(list.advance(30));  // a finishes, nothing enabled follows: done early
    EXPECT_TRUE(list.finished());
    EXPECT_FALSE(list.advance(40));
    EXPECT_EQ(log.units, 40);

    // Enabled after a restart that skipped it: it is not part of the total, so it gets no budget,
    // and nothing runs beyond the total.
    list.restart();
    b->enabled = true;
    EXPECT_FALSE(list.advance(100));
    EXPECT_EQ(log.units, 80);
    EXPECT_FALSE(list.advance(100));
    EXPECT_EQ(log.units, 80);
}

TEST(GranularTaskList, ZeroPeriodRunsTheJobAtOnce) {
    Log log;
    GranularTaskList list;
    list.insertFront(new RecordingTask(log, "a", 25));
    list.restart();  // period 0 after construction
    EXPECT_TRUE(list.advance(1));
    EXPECT_EQ(log.units, 25);
    list.restart();
    EXPECT_TRUE(list.advance(0));
    EXPECT_EQ(log.units, 50);
}

TEST(GranularTaskList, ZeroStepTaskDoesNotStallTheList) {
    Log log;
    GranularTaskList list;
    list.insertFront(new RecordingTask(log, "empty", 0));
    list.insertFront(new RecordingTask(log, "a", 10));
    list.setPeriod(10);
    list.restart();
    EXPECT_TRUE(list.advance(10));
    EXPECT_EQ(log.units, 10);
    EXPECT_EQ(log.calls.front(), "empty.begin 0");
}

// ---- FFT tasks ------------------------------------------------------------------------------------

TEST(FFTTasks, SlicedForwardAndInverseTasksEqualOneCall) {
    const std::int32_t n = 4096;
    FFT fft(n);
    fft.setLength(n);
    const auto x = fftref::noise(n, 12);
    FFTWorkspace ref(fft), ws(fft);
    std::memcpy(ref.data(), x.data(), n * sizeof(float));
    std::memcpy(ws.data(), x.data(), n * sizeof(float));
    ref.resetForward();
    ref.runForward(fft.totalCost());
    std::vector<float> spectrum(ref.data(), ref.data() + n);
    ref.runInverse(fft.totalCost());

    GranularTaskList list;
    list.insertFront(new FFTCalculateTask(ws));
    list.insertFront(new FFTCalculateInverseTask(ws));
    list.setPeriod(4410);
    list.restart();
    EXPECT_EQ(list.total(), 2 * fft.totalCost());
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::int32_t> piece(1, 256);
    bool done = false;
    std::int32_t elapsed = 0;
    while (!done) {
        const std::int32_t e = piece(rng);
        elapsed += e;
        done = list.advance(e);
        if (elapsed * 2 < 4410) {
            EXPECT_NE(ws.stage(), fft.log2Length());
        }
        ASSERT_LT(elapsed, 5000);
    }
    EXPECT_GE(elapsed, 4410);
    EXPECT_EQ(0, std::memcmp(ws.data(), ref.data(), n * sizeof(float)));
}

TEST(FFTTasks, SlicedMultiplyEqualsOneProductAndConvolves) {
    const std::int32_t n = 512;
    FFT fft(n);
    fft.setLength(n);
    auto x = fftref::noise(n, 21), h = fftref::noise(n, 22);
    for (std::int32_t i = n / 2; i < n; ++i) x[i] = h[i] = 0.0f;  // linear = circular convolution
    FFTWorkspace a(fft), b(fft), product(fft), acc(fft);
    std::memcpy(a.data(), x.data(), n * sizeof(float));
    std::memcpy(b.data(), h.data(), n * sizeof(float));
    for (std::int32_t i = 0; i < n; ++i) acc.data()[i] = 1.0f;

    GranularTaskList list;
    list.insertFront(new FFTCalculateTask(a));
    list.insertFront(new FFTCalculateTask(b));
    list.insertFront(new FFTMultiplyTask(product, a, b, false));
    list.insertFront(new FFTMultiplyTask(acc, a, b, true));
    list.insertFront(new FFTCalculateInverseTask(product));
    list.setPeriod(1000);
    a.resetForward();
    b.resetForward();
    list.restart();
    for (int i = 0; i < 125; ++i) list.advance(8);
    EXPECT_TRUE(list.finished());

    // The products against one unsliced call of each kernel.
    AlignedArray<float> once(n), onceAdd(n);
    for (std::int32_t i = 0; i < n; ++i) onceAdd[i] = 1.0f;
    multiplySpectra(a.data(), b.data(), once.data(), n, 0, n);
    multiplyAddSpectra(a.data(), b.data(), onceAdd.data(), n, 0, n);
    EXPECT_EQ(0, std::memcmp(acc.data(), onceAdd.data(), n * sizeof(float)));

    // The product workspace went through the inverse: the linear convolution of x and h.
    EXPECT_EQ(product.stage(), 1);
    AlignedArray<float> y(n);
    product.storeInverseOutput(0, y.data(), n);
    for (std::int32_t i = 0; i < n; ++i) {
        double expect = 0;
        for (std::int32_t j = 0; j <= i; ++j) expect += double(x[j]) * h[i - j];
        EXPECT_NEAR(y[i], expect, 1e-4) << i;
    }
    // And the spectrum it inverted was the one-call product.
    FFTWorkspace check(fft);
    std::memcpy(check.data(), once.data(), n * sizeof(float));
    check.resetInverse();
    check.runInverse(fft.totalCost());
    EXPECT_EQ(0, std::memcmp(check.data(), product.data(), n * sizeof(float)));
}

// A task moved to other workspaces between runs works on those only; without one it has no steps.
TEST(FFTTasks, RepointedTasksWorkOnTheirNewWorkspaces) {
    const std::int32_t n = 256;
    FFT fft(n);
    fft.setLength(n);
    const auto x = fftref::noise(n, 31), h = fftref::noise(n, 32);
    FFTWorkspace first(fft), second(fft), a(fft), b(fft), product(fft), stale(fft);
    std::memcpy(first.data(), x.data(), n * sizeof(float));
    std::memcpy(second.data(), x.data(), n * sizeof(float));
    std::memcpy(a.data(), x.data(), n * sizeof(float));
    std::memcpy(b.data(), h.data(), n * sizeof(float));
    std::memcpy(stale.data(), h.data(), n * sizeof(float));

    auto* forward = new FFTCalculateTask(first);
    auto* multiply = new FFTMultiplyTask(stale, stale, stale, true);
    GranularTaskList list;
    list.insertFront(forward);
    list.insertFront(multiply);

    FFTCalculateTask idle;
    FFTMultiplyTask unset;
    idle.prepare();
    unset.prepare();
    EXPECT_EQ(idle.stepCount, 0);
    EXPECT_EQ(unset.stepCount, 0);
    unset.setWorkspace(&product);
    unset.prepare();
    EXPECT_EQ(unset.stepCount, 0);  // still no operands

    // Re-pointed before the first run: the workspaces named at construction stay untouched.
    forward->setWorkspace(&second);
    second.resetForward();
    multiply->setWorkspace(&product);
    multiply->setOperands(&second, &b);
    multiply->accumulate = false;
    b.resetForward();
    b.runForward(fft.totalCost());
    list.setPeriod(0);
    list.restart();
    EXPECT_EQ(list.total(), fft.totalCost() + n);
    list.advance(1);
    EXPECT_TRUE(list.finished());
    EXPECT_EQ(0, std::memcmp(first.data(), x.data(), n * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(stale.data(), h.data(), n * sizeof(float)));

    a.resetForward();
    a.runForward(fft.totalCost());
    EXPECT_EQ(0, std::memcmp(second.data(), a.data(), n * sizeof(float)));
    AlignedArray<float> once(n);
    multiplySpectra(a.data(), b.data(), once.data(), n, 0, n);
    EXPECT_EQ(0, std::memcmp(product.data(), once.data(), n * sizeof(float)));
    EXPECT_EQ(product.stage(), fft.log2Length());  // readied for the inverse
}

} // namespace
