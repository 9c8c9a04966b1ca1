#pragma once
// FObject: the reference-counted base of the plug-in's VST 3 objects.

#include <atomic>

#include "hosts/vst3/sdk/Vst3Interfaces.h"

namespace Steinberg {

// True for the address of a reference argument that a host passed as a null pointer. Defined
// out of line so that the test is not folded away.
bool isNullArgument(const void* address);

// Answers interface I of self when iid names it (one reference added).
template <class I, class T>
inline bool queryAs(T* self, const TUID iid, void** obj)
{
    if (!FUnknownPrivate::iidEqual(iid, I::iid)) return false;
    I* p = static_cast<I*>(self);
    p->addRef();
    *obj = p;
    return true;
}

// An object with an atomic reference count that starts at 1 and deletes itself at 0.
class FObject : public FUnknown {
public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    virtual ~FObject() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    int32 getRefCount() const { return refCount.load(); }
    FUnknown* unknownCast() { return static_cast<FUnknown*>(this); }

private:
    std::atomic<int32> refCount {1};
};

}  // namespace Steinberg

// Inside a class derived from FObject and from interfaces: one reference count for all of them.
#define VST3_REFCOUNT_METHODS(Base)                                                      \
    ::Steinberg::uint32 PLUGIN_API addRef() override { return Base::addRef(); }         \
    ::Steinberg::uint32 PLUGIN_API release() override { return Base::release(); }
