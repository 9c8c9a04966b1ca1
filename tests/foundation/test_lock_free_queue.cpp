/*
 * Checks the queue's order, its growth and its upper limit on one thread, then runs it under
 * several producers and consumers. Items carry values derived from their index, so a lost,
 * repeated or torn item can be told from the right one. The node counts follow one rule: a pool of
 * N nodes holds N - 2 items, because node 0 is reserved and one node serves as the dummy.
 */
#include "foundation/LockFreeQueue.h"
#include "tests/foundation/QueueStress.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

using queue_stress::Event;

template <typename T>
class QueueFifo : public ::testing::Test {};
using ItemTypes = ::testing::Types<uint32_t, Event>;
TYPED_TEST_SUITE(QueueFifo, ItemTypes);

template <typename T>
T makeItem(uint32_t i);
template <>
uint32_t makeItem<uint32_t>(uint32_t i) { return 0xA5000000u + i; }
// The two fields come from different formulas, so halves of two items can't pass as one. Item 3 is
// {22, 0xFFFF0003}.
template <>
Event makeItem<Event>(uint32_t i) { return {i * 7 + 1, 0xFFFF0000u ^ i}; }

bool same(uint32_t a, uint32_t b) { return a == b; }
bool same(const Event& a, const Event& b) { return a.producer == b.producer && a.sequence == b.sequence; }

TYPED_TEST(QueueFifo, PopsInPushOrderAndReportsEmpty) {
    LockFreeQueue<TypeParam> queue(256);
    TypeParam out = makeItem<TypeParam>(999);
    EXPECT_FALSE(queue.pop(out));
    EXPECT_TRUE(same(out, makeItem<TypeParam>(999))) << "a failed pop leaves its output alone";

    for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(queue.push(makeItem<TypeParam>(i)), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.pop(out));
        EXPECT_TRUE(same(out, makeItem<TypeParam>(i)));
    }
    EXPECT_FALSE(queue.pop(out));

    // Interleaved use keeps the order across reused nodes.
    uint32_t pushed = 0, popped = 0;
    // The rounds push 300 items and pop 199. That is more pushes than the pool has nodes, yet at
    // most 102 items wait at once, so popped nodes must be reused for the count to stay at 256.
    for (int round = 0; round < 100; ++round) {
        for (int k = 0; k < round % 5 + 1; ++k) ASSERT_NE(queue.push(makeItem<TypeParam>(pushed++)), 0u);
        for (int k = 0; k < round % 3 + 1 && popped < pushed; ++k) {
            ASSERT_TRUE(queue.pop(out));
            EXPECT_TRUE(same(out, makeItem<TypeParam>(popped++)));
        }
    }
    while (popped < pushed) {
        ASSERT_TRUE(queue.pop(out));
        EXPECT_TRUE(same(out, makeItem<TypeParam>(popped++)));
    }
    EXPECT_FALSE(queue.pop(out));
    EXPECT_EQ(queue.getNodeCount(), 256u) << "the pre-made nodes sufficed";
}

TEST(LockFreeQueue, SmallPoolHoldsTwoItemsThenDoubles) {
    LockFreeQueue<Event> queue(4);  // node 0 reserved, one dummy
    EXPECT_EQ(queue.getNodeCount(), 4u);
    EXPECT_NE(queue.push({1, 1}), 0u);
    EXPECT_NE(queue.push({2, 2}), 0u);
    EXPECT_EQ(queue.getNodeCount(), 4u);
    // Four nodes hold two items, so the third push doubles the pool. Eight nodes hold six, so the
    // seventh push doubles it again.
    EXPECT_NE(queue.push({3, 3}), 0u);
    EXPECT_EQ(queue.getNodeCount(), 8u);
    for (uint32_t i = 4; i <= 6; ++i) EXPECT_NE(queue.push({i, i}), 0u);
    EXPECT_EQ(queue.getNodeCount(), 8u);
    EXPECT_NE(queue.push({7, 7}), 0u);
    EXPECT_EQ(queue.getNodeCount(), 16u);
    Event out{};
    for (uint32_t i = 1; i <= 7; ++i) {
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.producer, i);
    }
    EXPECT_FALSE(queue.pop(out));
}

TEST(LockFreeQueue, DegenerateInitialCountsStillWork) {
    // The first three counts leave no room for an item beside the reserved node and the dummy, and
    // 70000 is above the 65536 nodes a full queue reaches.
    for (uint32_t initial : {0u, 1u, 2u, 70000u}) {
        LockFreeQueue<uint32_t> queue(initial);
        EXPECT_NE(queue.push(10), 0u) << initial;
        EXPECT_NE(queue.push(11), 0u) << initial;
        uint32_t out = 0;
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out, 10u);
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out, 11u);
        EXPECT_FALSE(queue.pop(out));
        EXPECT_LE(queue.getNodeCount(), LockFreeQueue<uint32_t>::kNodeLimit);
    }
}

TEST(LockFreeQueue, HoldsAtMost65534ItemsAndRecoversAfterAPop) {
    auto queue = std::make_unique<LockFreeQueue<Event>>(8192);
    for (uint32_t i = 0; i < 65534; ++i) ASSERT_NE(queue->push({i, ~i}), 0u) << i;
    EXPECT_EQ(queue->getNodeCount(), 65536u);
    EXPECT_EQ(queue->push({99999, 0}), 0u);
    EXPECT_EQ(queue->push({99999, 0}), 0u);

    Event out{};
    ASSERT_TRUE(queue->pop(out));
    EXPECT_EQ(out.producer, 0u);
    // The pop freed exactly one place: this push takes it and the next is refused. The drain below
    // also proves that no refused item (99999) got in.
    EXPECT_NE(queue->push({65534, ~65534u}), 0u);
    EXPECT_EQ(queue->push({99999, 0}), 0u);

    for (uint32_t i = 1; i <= 65534; ++i) {
        ASSERT_TRUE(queue->pop(out)) << i;
        ASSERT_EQ(out.producer, i);
        ASSERT_EQ(out.sequence, ~i);
    }
    EXPECT_FALSE(queue->pop(out));
}

}  // namespace

TEST(LockFreeQueue, FourProducersFourConsumersLoseAndDuplicateNothing) {
#if defined(__SANITIZE_ADDRESS__)
    const uint32_t perProducer = 250000;  // the sanitizer build is many times slower
#else
    const uint32_t perProducer = 1000000;
#endif
    // Starting with 4 nodes forces the pool to grow during the run, which the last check confirms.
    LockFreeQueue<Event> queue(4);
    queue_stress::run(queue, 4, 4, perProducer);
    EXPECT_GT(queue.getNodeCount(), 4u);
}
