#pragma once
// Core types of the VST 3 binary interface: integer types, result codes, 16-byte identifiers
// and FUnknown. Identifiers use the COM byte order (first three fields little-endian) and the
// result codes the COM values on every platform, so the native build sees the Windows layout.

#include <cstdint>
#include <cstring>

#define PLUGIN_API

namespace Steinberg {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using CStringA = const char8*;
using UCoord = int32;

enum : tresult {
    kNoInterface = static_cast<tresult>(0x80004002u),
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = static_cast<tresult>(0x80070057u),
    kNotImplemented = static_cast<tresult>(0x80004001u),
    kInternalError = static_cast<tresult>(0x80004005u),
    kNotInitialized = static_cast<tresult>(0x8000FFFFu),
    kOutOfMemory = static_cast<tresult>(0x8007000Eu),
};

using TUID = char[16];

// The 16 bytes of an identifier written as four 32-bit words, in COM order.
#define VST3_UID(l1, l2, l3, l4)                                                                   \
    {                                                                                              \
        (char)((l1) & 0xFF), (char)(((l1) >> 8) & 0xFF), (char)(((l1) >> 16) & 0xFF),              \
            (char)(((l1) >> 24) & 0xFF), (char)(((l2) >> 16) & 0xFF), (char)(((l2) >> 24) & 0xFF), \
            (char)((l2) & 0xFF), (char)(((l2) >> 8) & 0xFF), (char)(((l3) >> 24) & 0xFF),          \
            (char)(((l3) >> 16) & 0xFF), (char)(((l3) >> 8) & 0xFF), (char)((l3) & 0xFF),          \
            (char)(((l4) >> 24) & 0xFF), (char)(((l4) >> 16) & 0xFF), (char)(((l4) >> 8) & 0xFF),  \
            (char)((l4) & 0xFF)                                                                    \
    }

#define VST3_INTERFACE_IID(l1, l2, l3, l4) static constexpr TUID iid = VST3_UID(l1, l2, l3, l4);

namespace FUnknownPrivate {
// Null identifiers never match.
inline bool iidEqual(const void* a, const void* b)
{
    return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(TUID)) == 0;
}
}  // namespace FUnknownPrivate

// A 16-byte identifier value.
class FUID {
public:
    constexpr FUID() = default;
    FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const TUID t = VST3_UID(l1, l2, l3, l4);
        std::memcpy(data, t, sizeof(TUID));
    }
    static FUID fromTUID(const TUID uid)
    {
        FUID f;
        if (uid != nullptr) std::memcpy(f.data, uid, sizeof(TUID));
        return f;
    }
    void toTUID(TUID out) const { std::memcpy(out, data, sizeof(TUID)); }
    const TUID& toTUID() const { return data; }
    operator const TUID&() const { return data; }
    bool isValid() const
    {
        for (char c : data)
            if (c != 0) return true;
        return false;
    }
    bool operator==(const FUID& o) const { return std::memcmp(data, o.data, sizeof(TUID)) == 0; }
    bool operator!=(const FUID& o) const { return !(*this == o); }

private:
    TUID data {};
};

class FUnknown {
public:
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
    VST3_INTERFACE_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)
};

// Holds one reference to an interface; releases it when dropped.
template <class I>
class IPtr {
public:
    IPtr() = default;
    IPtr(I* p, bool addRef = true) : ptr(p)
    {
        if (ptr && addRef) ptr->addRef();
    }
    IPtr(const IPtr& o) : ptr(o.ptr)
    {
        if (ptr) ptr->addRef();
    }
    IPtr(IPtr&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
    ~IPtr()
    {
        if (ptr) ptr->release();
    }
    IPtr& operator=(const IPtr& o)
    {
        reset(o.ptr);
        return *this;
    }
    IPtr& operator=(IPtr&& o) noexcept
    {
        if (this != &o) {
            if (ptr) ptr->release();
            ptr = o.ptr;
            o.ptr = nullptr;
        }
        return *this;
    }
    void reset(I* p = nullptr)
    {
        if (p) p->addRef();
        if (ptr) ptr->release();
        ptr = p;
    }
    I* get() const { return ptr; }
    I* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    I* ptr = nullptr;
};

// Asks an object for interface I; the result holds its own reference (null when refused).
template <class I>
IPtr<I> queryInterfaceOf(FUnknown* unknown)
{
    void* obj = nullptr;
    if (unknown == nullptr || unknown->queryInterface(I::iid, &obj) != kResultOk || obj == nullptr)
        return IPtr<I>();
    return IPtr<I>(static_cast<I*>(obj), false);
}

// Copies text into a fixed field, cut to fit, always terminated.
inline void copyText8(char8* dst, int32 dstSize, const char8* src)
{
    if (dst == nullptr || dstSize <= 0) return;
    int32 i = 0;
    if (src != nullptr)
        for (; i < dstSize - 1 && src[i] != 0; ++i) dst[i] = src[i];
    dst[i] = 0;
}
inline void copyText16(char16* dst, int32 dstSize, const char16* src)
{
    if (dst == nullptr || dstSize <= 0) return;
    int32 i = 0;
    if (src != nullptr)
        for (; i < dstSize - 1 && src[i] != 0; ++i) dst[i] = src[i];
    dst[i] = 0;
}
// Widens each byte to one UTF-16 unit (ASCII text), cut to fit, always terminated.
inline void widenText(char16* dst, int32 dstSize, const char8* src)
{
    if (dst == nullptr || dstSize <= 0) return;
    int32 i = 0;
    if (src != nullptr)
        for (; i < dstSize - 1 && src[i] != 0; ++i) dst[i] = static_cast<char16>(static_cast<uint8>(src[i]));
    dst[i] = 0;
}

}  // namespace Steinberg
