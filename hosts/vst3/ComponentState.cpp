/*
 * Turns a component state into bytes and back. write appends the fields in a fixed order through
 * the little-endian put helpers, and parse walks the same order with a Cursor that refuses a read
 * past the end. parse fills a local object and moves it into the caller's state as its last step.
 * A change to the field order has to be made on both sides, or saved states stop loading.
 */
#include "hosts/vst3/ComponentState.h"

#include <cmath>
#include <cstring>

namespace hosts {

namespace {

constexpr char kTag[4] = {'V', 'l', 't', 'r'};

void putU32(std::vector<char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putFloat(std::vector<char>& out, float f)
{
    std::uint32_t v;
    // Copying the bits avoids a pointer cast that would break the aliasing rules; 1.0f is
    // 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

// Reads little-endian fields from a byte range; every read reports whether the bytes were there.
class Cursor {
public:
    Cursor(const unsigned char* data, std::size_t size) : data(data), size(size) {}
    // pos stays at or below size because a read moves it only after its length check, so this
    // subtraction cannot wrap.
    std::size_t remaining() const { return size - pos; }
    bool u32(std::uint32_t& v)
    {
        if (remaining() < 4) return false;
        v = std::uint32_t(data[pos]) | std::uint32_t(data[pos + 1]) << 8 | std::uint32_t(data[pos + 2]) << 16 |
            std::uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool f32(float& f)
    {
        std::uint32_t v;
        if (!u32(v)) return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool bytes(std::size_t n, const unsigned char*& at)
    {
        if (remaining() < n) return false;
        at = data + pos;
        pos += n;
        return true;
    }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
};

}  // namespace

void ComponentState::write(std::vector<char>& out) const
{
    out.insert(out.end(), kTag, kTag + 4);
    putU32(out, kVersion);
    putU32(out, static_cast<std::uint32_t>(presetName.size()));
    out.insert(out.end(), presetName.begin(), presetName.end());
    putFloat(out, hostBypass);
    putU32(out, static_cast<std::uint32_t>(values.size()));
    for (float v : values) putFloat(out, v);
    putU32(out, 1);
    putU32(out, flags);
}

ComponentState::Result ComponentState::parse(const void* data, std::size_t size, std::int32_t maxValues,
                                             ComponentState& state)
{
    if (data == nullptr && size > 0) return Result::Truncated;
    Cursor in(static_cast<const unsigned char*>(data), size);
    const unsigned char* tag = nullptr;
    std::uint32_t version = 0;
    if (!in.bytes(4, tag) || !in.u32(version)) return Result::Truncated;
    if (std::memcmp(tag, kTag, 4) != 0 || (version != 1 && version != 2)) return Result::BadHeader;

    ComponentState parsed;
    std::uint32_t nameLength = 0;
    if (!in.u32(nameLength)) return Result::Truncated;
    if (nameLength > kMaxNameLength) return Result::BadName;
    const unsigned char* name = nullptr;
    if (!in.bytes(nameLength, name)) return Result::Truncated;
    parsed.presetName.assign(reinterpret_cast<const char*>(name), nameLength);

    if (version == 2) {
        if (!in.f32(parsed.hostBypass)) return Result::Truncated;
        if (!std::isfinite(parsed.hostBypass)) return Result::NotFinite;
    }

    std::uint32_t rawCount = 0;
    if (!in.u32(rawCount)) return Result::Truncated;
    // A stored 0xFFFFFFFF becomes -1 here and is rejected as BadCount.
    const std::int32_t count = static_cast<std::int32_t>(rawCount);
    if (count < 0 || count > kMaxValueCount) return Result::BadCount;
    // Checked before memory is reserved: with 11 bytes left and a count of 3, 11 / 4 is 2, so the
    // result is Truncated. Because the bytes are known to be there, the loop can ignore what f32
    // returns.
    if (in.remaining() / 4 < static_cast<std::size_t>(count)) return Result::Truncated;
    const std::int32_t kept = maxValues >= 0 && count > maxValues ? maxValues : count;
    parsed.values.reserve(static_cast<std::size_t>(kept));
    for (std::int32_t i = 0; i < count; ++i) {
        float v = 0.0f;
        in.f32(v);
        if (!std::isfinite(v)) return Result::NotFinite;
        if (i < kept) parsed.values.push_back(v);
    }

    // The extra fields are optional as a whole: a state may end right after the values.
    std::uint32_t extraCount = 0;
    // Fewer than 4 bytes left, or a count of 0 or below when taken as signed, leaves flags at 0; a
    // positive count without the flags bytes is Truncated.
    if (in.u32(extraCount) && static_cast<std::int32_t>(extraCount) > 0) {
        if (!in.u32(parsed.flags)) return Result::Truncated;
    }

    state = std::move(parsed);
    return Result::Ok;
}

} // namespace hosts
