/*
 * Keeps a list of plug-in classes and builds instances of them on a host's request. Registration
 * stores each class twice, as an 8-bit and as a UTF-16 record, converting whichever form was not
 * supplied. The info getters then only check the index and copy a stored record out. Creation
 * finds the class by its ID, calls its registered function and asks the new object for the wanted
 * interface. Classes have to be registered before a host counts or creates them.
 */
#include "hosts/vst3/sdk/Vst3PluginFactory.h"

namespace Steinberg {

namespace {
// The array reference lets the compiler supply N, so the size passed on cannot differ from the
// real field.
template <size_t N>
void copyField(char8 (&dst)[N], const char8* src)
{
    copyText8(dst, static_cast<int32>(N), src);
}
template <size_t N>
void copyField(char16 (&dst)[N], const char16* src)
{
    copyText16(dst, static_cast<int32>(N), src);
}
template <size_t N, size_t M>
void widenField(char16 (&dst)[N], const char8 (&src)[M])
{
    // The source may fill all M characters with no terminator, so the copy has one extra element
    // that holds the zero.
    char8 tmp[M + 1];
    std::memcpy(tmp, src, M);
    tmp[M] = 0;
    widenText(dst, static_cast<int32>(N), tmp);
}
// UTF-16 to 8-bit: ASCII as is, anything else as '?'.
template <size_t N, size_t M>
void narrowField(char8 (&dst)[N], const char16 (&src)[M])
{
    // Stops one short of N to leave room for the terminator: with N = 4, "abcde" becomes "abc".
    // The i < M test ends the loop for a source without a terminator. A character outside the
    // 16-bit range takes two units and so gives two question marks.
    size_t i = 0;
    for (; i + 1 < N && i < M && src[i] != 0; ++i) dst[i] = src[i] < 128 ? static_cast<char8>(src[i]) : '?';
    dst[i] = 0;
}
// A bounded copy of a possibly unterminated fixed field.
template <size_t N>
void copyFixed(char8 (&dst)[N], const char8 (&src)[N])
{
    char8 tmp[N + 1];
    std::memcpy(tmp, src, N);
    tmp[N] = 0;
    copyText8(dst, static_cast<int32>(N), tmp);
}
template <size_t N>
void copyFixed(char16 (&dst)[N], const char16 (&src)[N])
{
    char16 tmp[N + 1];
    // memcpy counts bytes, hence the factor; N alone would copy only half of the field.
    std::memcpy(tmp, src, N * sizeof(char16));
    tmp[N] = 0;
    copyText16(dst, static_cast<int32>(N), tmp);
}
}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info)
{
    copyFixed(factoryInfo.vendor, info.vendor);
    copyFixed(factoryInfo.url, info.url);
    copyFixed(factoryInfo.email, info.email);
    factoryInfo.flags = info.flags;
}

CPluginFactory::~CPluginFactory() = default;

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    // Comparing the 8-bit record is enough, because both registerClass overloads write the same ID
    // into both records.
    for (const ClassEntry& e : classes)
        if (FUID::fromTUID(e.info8.cid) == cid) return true;
    return false;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
    // The null test has to come first, since the ID is read through info.
    if (info == nullptr || createFunc == nullptr || isClassRegistered(FUID::fromTUID(info->cid))) return false;
    ClassEntry e {};
    std::memcpy(e.info8.cid, info->cid, sizeof(TUID));
    e.info8.cardinality = info->cardinality;
    copyFixed(e.info8.category, info->category);
    copyFixed(e.info8.name, info->name);
    e.info8.classFlags = info->classFlags;
    copyFixed(e.info8.subCategories, info->subCategories);
    copyFixed(e.info8.vendor, info->vendor);
    copyFixed(e.info8.version, info->version);
    copyFixed(e.info8.sdkVersion, info->sdkVersion);

    // The UTF-16 record is derived from the 8-bit one just filled, whose texts are already cut and
    // terminated. Category and subcategories are 8-bit in both records, so they are copied and not
    // widened.
    std::memcpy(e.info16.cid, info->cid, sizeof(TUID));
    e.info16.cardinality = e.info8.cardinality;
    copyField(e.info16.category, e.info8.category);
    widenField(e.info16.name, e.info8.name);
    e.info16.classFlags = e.info8.classFlags;
    copyField(e.info16.subCategories, e.info8.subCategories);
    widenField(e.info16.vendor, e.info8.vendor);
    widenField(e.info16.version, e.info8.version);
    widenField(e.info16.sdkVersion, e.info8.sdkVersion);

    e.createFunc = createFunc;
    e.context = context;
    classes.push_back(e);
    return true;
}

// Mirror of the overload above: the UTF-16 record is filled first and the 8-bit one narrowed from
// it, so a name with non-ASCII letters shows question marks to hosts that read the 8-bit form.
bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context)
{
    if (info == nullptr || createFunc == nullptr || isClassRegistered(FUID::fromTUID(info->cid))) return false;
    ClassEntry e {};
    std::memcpy(e.info16.cid, info->cid, sizeof(TUID));
    e.info16.cardinality = info->cardinality;
    copyFixed(e.info16.category, info->category);
    copyFixed(e.info16.name, info->name);
    e.info16.classFlags = info->classFlags;
    copyFixed(e.info16.subCategories, info->subCategories);
    copyFixed(e.info16.vendor, info->vendor);
    copyFixed(e.info16.version, info->version);
    copyFixed(e.info16.sdkVersion, info->sdkVersion);

    std::memcpy(e.info8.cid, info->cid, sizeof(TUID));
    e.info8.cardinality = e.info16.cardinality;
    copyField(e.info8.category, e.info16.category);
    narrowField(e.info8.name, e.info16.name);
    e.info8.classFlags = e.info16.classFlags;
    copyField(e.info8.subCategories, e.info16.subCategories);
    narrowField(e.info8.vendor, e.info16.vendor);
    narrowField(e.info8.version, e.info16.version);
    narrowField(e.info8.sdkVersion, e.info16.sdkVersion);

    e.createFunc = createFunc;
    e.context = context;
    classes.push_back(e);
    return true;
}

// Null for an index outside 0 to size - 1. The pointer goes into the vector, so a later
// registerClass may invalidate it; the getters copy from it at once and do not keep it.
const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(classes.size())) return nullptr;
    return &classes[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* e = entryAt(index);
    if (info == nullptr || e == nullptr) return kInvalidArgument;
    // The short record is filled field by field from the longer stored one, while the other two
    // getters can assign a whole record.
    std::memcpy(info->cid, e->info8.cid, sizeof(TUID));
    info->cardinality = e->info8.cardinality;
    copyField(info->category, e->info8.category);
    copyField(info->name, e->info8.name);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* e = entryAt(index);
    if (info == nullptr || e == nullptr) return kInvalidArgument;
    *info = e->info8;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* e = entryAt(index);
    if (info == nullptr || e == nullptr) return kInvalidArgument;
    *info = e->info16;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    // The result is cleared before the IDs are checked, so each failure after this point leaves
    // the caller a null pointer.
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    for (const ClassEntry& e : classes) {
        if (!FUnknownPrivate::iidEqual(e.info8.cid, cid)) continue;
        FUnknown* instance = e.createFunc(e.context);
        if (instance == nullptr) return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        // The create function hands over one reference and a successful query adds a second, so
        // this release leaves the caller with exactly one (1, 2, 1). If the query was refused, the
        // count drops from 1 to 0 and the unused object goes away here, with no separate cleanup.
        instance->release();
        if (result != kResultOk || *obj == nullptr) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    // Held for getHostContext; a later call replaces the earlier context.
    hostContext.reset(context);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    // Each cast yields the address of the matching base. A request for FUnknown falls through to
    // FObject, so it gets the same address every time, which COM-style identity comparison relies
    // on.
    if (queryAs<IPluginFactory>(this, iid, obj) || queryAs<IPluginFactory2>(this, iid, obj) ||
        queryAs<IPluginFactory3>(this, iid, obj))
        return kResultOk;
    return FObject::queryInterface(iid, obj);
}

}  // namespace Steinberg
