// Bounded multi-producer, multi-consumer FIFO of small plain items, without locks.
//
// Every link is a 32-bit word: low 16 bits the node index (0 = none), high 16 bits
// a tag that advances (mod 65536) on every change of that word, so a node that was
// taken out and reused between one thread's read and its compare-and-swap does not
// pass for the node it saw (ABA). Nodes come from the queue's own pool, which grows
// under a critical section up to 65536 nodes; node 0 is reserved and the head always
// designates a dummy node, so a queue holds at most 65534 items.
//
// push and pop never wait and never allocate while the pool has free nodes; only the
// push that finds the pool empty grows it (allocation and a lock). [any]
#pragma once
#include "foundation/CriticalSection.h"
#include "foundation/StdCriticalSection.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class LockFreeQueue {
    static_assert(std::is_trivially_copyable_v<T>, "queue items are copied as plain bytes");

public:
    static constexpr uint32_t kNodeLimit = 0x10000;
    static constexpr uint32_t kMaxItems = kNodeLimit - 2;

    class NodePool;

    // initialCount nodes are made at once (node 0 and the dummy included). The growth
    // lock is owned; without one a portable re-entrant lock is made.
    explicit LockFreeQueue(uint32_t initialCount, CriticalSection* growthLock = nullptr);
    ~LockFreeQueue() = default;
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // Non-zero when the item was queued; 0 when no node could be had (the pool is at
    // its limit with none free, or growth failed); the queue is then unchanged.
    uint32_t push(const T& item);
    // The oldest item; false when the queue is empty (out is then untouched).
    bool pop(T& out);

    // Nodes in the store so far (it only grows).
    uint32_t getNodeCount() const { return pool.getCount(); }

private:
    static constexpr uint32_t kWords = (sizeof(T) + 3) / 4;

    // The item is kept as relaxed atomic words: a consumer may read a node that a
    // producer is refilling at that moment; its copy is then thrown away, since its
    // compare-and-swap on the head fails, but the read must not be a data race.
    struct Node {
        std::atomic<uint32_t> link{0};
        std::atomic<uint32_t> words[kWords] = {};
    };

    struct Words {
        uint32_t w[kWords];
    };

    static constexpr uint32_t indexOf(uint32_t link) { return link & 0xFFFFu; }
    static constexpr uint32_t tagOf(uint32_t link) { return link >> 16; }
    // The word that replaces `old` so that it designates `index`: the old tag + 1.
    static constexpr uint32_t successor(uint32_t old, uint32_t index) {
        return ((tagOf(old) + 1) & 0xFFFFu) << 16 | index;
    }

    static void storeItem(Node& node, const T& item) {
        Words buffer = {};
        std::memcpy(buffer.w, &item, sizeof(T));
        for (uint32_t i = 0; i < kWords; ++i) node.words[i].store(buffer.w[i], std::memory_order_relaxed);
    }
    static Words loadItem(const Node& node) {
        Words buffer;
        for (uint32_t i = 0; i < kWords; ++i) buffer.w[i] = node.words[i].load(std::memory_order_relaxed);
        return buffer;
    }

public:
    // The node store of one queue: a free list headed by a link word, blocks of nodes
    // that never move once made, and the lock that serialises growth.
    class NodePool {
    public:
        NodePool(uint32_t initialCount, CriticalSection* growthLock);
        ~NodePool();
        NodePool(const NodePool&) = delete;
        NodePool& operator=(const NodePool&) = delete;

        // The link word (index and tag) of a node taken from the free list, its next
        // cleared; 0 when the free list is empty.
        uint32_t allocate();
        // Adds nodes (requested count, or double the count when 0, at most the limit)
        // and returns the link word of a new node reserved for the caller; 0 when
        // nothing could be added. The first growth keeps node 0 for itself.
        uint32_t grow(uint32_t requested);
        // Puts a node back on the free list.
        void release(uint32_t index);

        Node& node(uint32_t index) {
            return blocks[index >> kBlockShift].load(std::memory_order_acquire)[index & kBlockMask];
        }
        uint32_t getCount() const { return count.load(std::memory_order_acquire); }

    private:
        static constexpr uint32_t kBlockShift = 8;
        static constexpr uint32_t kBlockSize = 1u << kBlockShift;
        static constexpr uint32_t kBlockMask = kBlockSize - 1;
        static constexpr uint32_t kBlockCount = kNodeLimit / kBlockSize;

        std::atomic<uint32_t> freeHead{0};
        const uint32_t limit = kNodeLimit;
        std::atomic<uint32_t> count{0};
        std::atomic<Node*> blocks[kBlockCount] = {};
        CriticalSection* lock;
    };

private:
    std::atomic<uint32_t> head{0};
    NodePool pool;
    std::atomic<uint32_t> tail{0};
};

// ---------------------------------------------------------------------------------------------
// Implementation details

template <typename T>
LockFreeQueue<T>::NodePool::NodePool(uint32_t initialCount, CriticalSection* growthLock)
    : lock(growthLock ? growthLock : new StdCriticalSection) {
    grow(std::min(initialCount, limit));
}

template <typename T>
LockFreeQueue<T>::NodePool::~NodePool() {
    for (auto& block : blocks) delete[] block.load(std::memory_order_relaxed);
    delete lock;
}

template <typename T>
uint32_t LockFreeQueue<T>::NodePool::allocate() {
    uint32_t h = freeHead.load();
    for (;;) {
        if (indexOf(h) == 0) return 0;
        const uint32_t n = node(indexOf(h)).link.load();
        if (freeHead.compare_exchange_weak(h, successor(h, indexOf(n)))) break;
    }
    // The node is ours now; clear its next and advance its tag so that a thread that
    // still holds an old view of this node fails its compare-and-swap.
    std::atomic<uint32_t>& link = node(indexOf(h)).link;
    link.store(successor(link.load(), 0));
    return h;
}

template <typename T>
void LockFreeQueue<T>::NodePool::release(uint32_t index) {
    std::atomic<uint32_t>& link = node(index).link;
    uint32_t f = freeHead.load();
    do {
        link.store(successor(link.load(), indexOf(f)));
    } while (!freeHead.compare_exchange_weak(f, successor(f, index)));
}

template <typename T>
uint32_t LockFreeQueue<T>::NodePool::grow(uint32_t requested) {
    if (count.load() >= limit) return 0;
    ScopedLock guard(lock);
    const uint32_t oldCount = count.load();
    if (oldCount > 0) {
        // Another thread may have grown the store while this one waited.
        if (const uint32_t n = allocate()) return n;
    }
    if (oldCount >= limit) return 0;
    uint32_t newCount = requested ? requested : 2 * oldCount;
    newCount = std::clamp(newCount, oldCount + 1, limit);

    for (uint32_t b = oldCount >> kBlockShift; b <= (newCount - 1) >> kBlockShift; ++b) {
        if (blocks[b].load(std::memory_order_relaxed)) continue;
        Node* block = new (std::nothrow) Node[kBlockSize];
        if (!block) {
            newCount = b * kBlockSize;
            break;
        }
        blocks[b].store(block, std::memory_order_release);
    }
    if (newCount <= oldCount) return 0;

    count.store(newCount);
    for (uint32_t i = oldCount + 1; i < newCount; ++i) release(i);
    // The caller's node: next = none, tag 0. For the first growth this is node 0,
    // which stays reserved, so the caller gets nothing.
    node(oldCount).link.store(0);
    return oldCount;
}

template <typename T>
LockFreeQueue<T>::LockFreeQueue(uint32_t initialCount, CriticalSection* growthLock)
    : pool(initialCount, growthLock) {
    uint32_t n = pool.allocate();
    if (!n) n = pool.grow(0);
    head.store(n);
    tail.store(n);
}

template <typename T>
uint32_t LockFreeQueue<T>::push(const T& item) {
    if (indexOf(head.load(std::memory_order_relaxed)) == 0) return 0;  // no dummy: the store could not be made
    uint32_t n = pool.allocate();
    if (!n) n = pool.grow(0);
    if (!n) return 0;
    storeItem(pool.node(indexOf(n)), item);

    uint32_t t;
    for (;;) {
        t = tail.load();
        uint32_t next = pool.node(indexOf(t)).link.load();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (tail.load() != t) continue;
        if (indexOf(next) == 0) {
            if (pool.node(indexOf(t)).link.compare_exchange_strong(next, successor(next, indexOf(n)))) break;
        } else {
            tail.compare_exchange_strong(t, successor(t, indexOf(next)));
        }
    }
    // May fail when another thread has already moved the tail on; either way the
    // observed word designates a node and is non-zero.
    tail.compare_exchange_strong(t, successor(t, indexOf(n)));
    return t;
}

template <typename T>
bool LockFreeQueue<T>::pop(T& out) {
    if (indexOf(head.load(std::memory_order_relaxed)) == 0) return false;
    for (;;) {
        uint32_t h = head.load();
        uint32_t t = tail.load();
        const uint32_t next = pool.node(indexOf(h)).link.load();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (head.load() != h) continue;
        if (indexOf(h) != indexOf(t)) {
            if (indexOf(next) == 0) continue;  // a view torn by a reuse; read again
            // Copy first: once the head moves on, the node may be refilled at once.
            const Words item = loadItem(pool.node(indexOf(next)));
            if (!head.compare_exchange_strong(h, successor(h, indexOf(next)))) continue;
            pool.release(indexOf(h));
            std::memcpy(&out, item.w, sizeof(T));
            return true;
        }
        if (indexOf(next) == 0) return false;
        tail.compare_exchange_strong(t, successor(t, indexOf(next)));
    }
}
