/*
 * Implements the reference count and the base interface query that the VST 3 objects share.
 */
#include "hosts/vst3/sdk/Vst3Object.h"

namespace Steinberg {

bool isNullArgument(const void* address)
{
    return address == nullptr;
}

tresult PLUGIN_API FObject::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<FUnknown>(this, iid, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FObject::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 PLUGIN_API FObject::release()
{
    // fetch_sub returns the count before the call, so exactly one caller sees 0 left and deletes;
    // no member may be touched after that.
    const int32 left = refCount.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return left > 0 ? static_cast<uint32>(left) : 0;
}

}  // namespace Steinberg
