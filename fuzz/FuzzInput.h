// Helpers shared by the harnesses: the fuzzer's bytes as a stream, or taken piece by piece.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace fuzz {

inline std::istringstream streamOf(const std::uint8_t* data, std::size_t size) {
    return std::istringstream(std::string(reinterpret_cast<const char*>(data), size),
                              std::ios::in | std::ios::binary);
}

// Takes values from the front of the input; an exhausted input gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    float real() {
        const std::uint32_t bits = word();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A text of up to max bytes, its length taken from the input.
    std::string text(std::size_t max = 64) {
        const std::size_t n = std::min<std::size_t>(byte() % (max + 1), size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data + std::min(at, size)), size - std::min(at, size));
        at = size;
        return s;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

} // namespace fuzz
