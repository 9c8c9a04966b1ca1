#pragma once
// CPluginFactory: the plug-in's class factory (IPluginFactory, IPluginFactory2, IPluginFactory3).

#include <vector>

#include "hosts/vst3/sdk/Vst3Object.h"

namespace Steinberg {

class CPluginFactory : public FObject, public IPluginFactory3 {
public:
    // Builds an instance for a registered class (one reference, owned by the caller), or null.
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    ~CPluginFactory() override;

    // Registers a class; every text is cut to its field and terminated. A null record or
    // function, or a class ID already registered, is refused (false).
    bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    // An unknown class ID or a refused interface answers kNoInterface with *obj null.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    FUnknown* getHostContext() const { return hostContext.get(); }

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction createFunc;
        void* context;
    };
    const ClassEntry* entryAt(int32 index) const;

    PFactoryInfo factoryInfo {};
    std::vector<ClassEntry> classes;
    IPtr<FUnknown> hostContext;
};

}  // namespace Steinberg
