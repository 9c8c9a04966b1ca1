// A growable array whose storage starts on a 16-byte boundary, for SSE loads and stores.
//
// One zero-filled allocation holds ((count * sizeof(T) + 15) & ~15) + 15 + 8 bytes. `data` is the
// first 16-byte boundary at least 8 bytes past the block start; the 8 bytes just before it hold the
// block's own start address. Whole 16-byte groups are always addressable, so a four-wide kernel may
// touch up to the next multiple of four elements.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace dsp {

template <typename T>
class AlignedArray {
    static_assert(std::is_trivially_copyable_v<T>, "AlignedArray holds plain values");

public:
    AlignedArray() = default;
    explicit AlignedArray(std::int32_t n) { resize(n); }
    ~AlignedArray() { free(); }

    AlignedArray(const AlignedArray& other) { copyFrom(other); }
    AlignedArray& operator=(const AlignedArray& other) {
        if (this != &other) {
            free();
            copyFrom(other);
        }
        return *this;
    }
    AlignedArray(AlignedArray&& other) noexcept : count_(other.count_), data_(other.data_) {
        other.count_ = 0;
        other.data_ = nullptr;
    }
    AlignedArray& operator=(AlignedArray&& other) noexcept {
        if (this != &other) {
            free();
            count_ = other.count_;
            data_ = other.data_;
            other.count_ = 0;
            other.data_ = nullptr;
        }
        return *this;
    }

    // Same count: nothing happens (contents kept). Otherwise a new zero-filled block receives the old
    // prefix. A count below 1 leaves the array empty with a null data pointer. Throws std::bad_alloc.
    void resize(std::int32_t n) {
        if (n == count_) return;
        T* fresh = nullptr;
        if (n >= 1) {
            fresh = allocate(n);
            if (data_) {
                const std::int32_t keep = count_ < n ? count_ : n;
                if (keep > 0) std::memcpy(fresh, data_, std::size_t(keep) * sizeof(T));
            }
        }
        release(data_);
        data_ = fresh;
        count_ = n < 1 ? 0 : n;
    }

    // Releases the block; nothing when empty.
    void free() {
        release(data_);
        data_ = nullptr;
        count_ = 0;
    }

    std::int32_t size() const { return count_; }
    bool empty() const { return data_ == nullptr; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::int32_t i) { return data_[i]; }
    const T& operator[](std::int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Sets every element to zero.
    void clear() {
        if (data_) std::memset(static_cast<void*>(data_), 0, std::size_t(count_) * sizeof(T));
    }

private:
    static std::size_t blockBytes(std::int32_t n) {
        return ((std::size_t(n) * sizeof(T) + 15) & ~std::size_t(15)) + 15 + 8;
    }

    static T* allocate(std::int32_t n) {
        void* block = std::calloc(1, blockBytes(n));
        if (!block) throw std::bad_alloc();
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (start + 8 + 15) & ~std::uintptr_t(15);
        std::memcpy(reinterpret_cast<void*>(aligned - 8), &block, sizeof(void*));
        return reinterpret_cast<T*>(aligned);
    }

    static void release(T* p) {
        if (!p) return;
        void* block;
        std::memcpy(&block, reinterpret_cast<const char*>(p) - 8, sizeof(void*));
        std::free(block);
    }

    void copyFrom(const AlignedArray& other) {
        if (other.count_ > 0) {
            data_ = allocate(other.count_);
            std::memcpy(data_, other.data_, std::size_t(other.count_) * sizeof(T));
            count_ = other.count_;
        }
    }

    std::int32_t count_ = 0;
    T* data_ = nullptr;
};

} // namespace dsp
