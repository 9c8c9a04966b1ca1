/*
 * Builds the class factory through which a VST 3 host creates the processor and the controller.
 * Vendor, name, version and category text are gathered once into two shared records, guarded by
 * infoLock while they are filled, and both classes are registered from them. The controller's
 * record is a copy of the processor's with class ID, category and sub-categories replaced, so name
 * and version stay equal in both.
 */
#include "hosts/vst3/Vst3Factory.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "framework/PluginFactory.h"
#include "foundation/VersionInfo.h"
#include "hosts/vst3/Vst3PluginController.h"
#include "hosts/vst3/Vst3PluginProcessor.h"
#include "hosts/vst3/sdk/Vst3PluginFactory.h"

using namespace Steinberg;
using namespace framework;

namespace hosts {

namespace {
constexpr const char* kUrl = "https://www.veltrane.com";
constexpr const char* kEmail = "support@veltrane.com";
constexpr const char* kSdkVersion = "VST 3.5.1";

PFactoryInfo factoryInfo {};
PClassInfo2 processorInfo {};
std::mutex infoLock;

void fillInfo()
{
    std::unique_ptr<GenericPlugin> plugin(createPlugin(2));
    // Without a model the shared records stay empty, so the next createVst3Factory call tries
    // again.
    if (!plugin) return;
    VersionInfo* version = GenericPlugin::getVersionInfo();
    const std::string vendor = version ? version->getVendorName() : std::string("Veltrane");
    const std::string name = version ? version->getFullName() + version->getVersionSuffix() : std::string("Orvella");
    char versionText[64] = "1.0.0.0";
    // The text has four parts with the last fixed at 0: version 2.3.1 becomes 2.3.1.0.
    if (version)
        std::snprintf(versionText, sizeof versionText, "%d.%d.%d.0", static_cast<int>(version->getVersion().major),
                      static_cast<int>(version->getVersion().minor), static_cast<int>(version->getVersion().patch));

    PFactoryInfo f {};
    copyText8(f.vendor, PFactoryInfo::kNameSize, vendor.c_str());
    copyText8(f.url, PFactoryInfo::kURLSize, kUrl);
    copyText8(f.email, PFactoryInfo::kEmailSize, kEmail);
    f.flags = PFactoryInfo::kUnicode;

    PClassInfo2 c {};
    Vst3PluginProcessor::kClassId.toTUID(c.cid);
    c.cardinality = PClassInfo::kManyInstances;
    copyText8(c.category, PClassInfo::kCategorySize, "Audio Module Class");
    copyText8(c.name, PClassInfo::kNameSize, name.c_str());
    c.classFlags = Vst::kDistributable;
    copyText8(c.subCategories, PClassInfo2::kSubCategoriesSize, getVst3Category(*plugin));
    copyText8(c.version, PClassInfo2::kVersionSize, versionText);
    copyText8(c.sdkVersion, PClassInfo2::kVersionSize, kSdkVersion);

    // Both records are finished as locals and stored together here; the vendor text that marks
    // them as filled comes last.
    processorInfo = c;
    factoryInfo = f;
}
}  // namespace

const char* getVst3Category(const GenericPlugin& plugin)
{
    switch (plugin.getPluginCategory()) {
    case 1:
        // An instrument gets the Fx part only when its side chain is both supported and enabled in
        // the model passed in.
        return plugin.isSideChainSupported() && plugin.isSideChainEnabled() ? "Instrument|Synth|Fx"
                                                                            : "Instrument|Synth";
    case 2: return "Fx|Filter";
    case 3: return "Fx|Delay";
    case 4: return "Fx|Dynamics";
    case 5: return "Fx|EQ";
    case 6: return "Fx|Distortion";
    case 7: return "Fx|Analyzer";
    default: return "Fx";
    }
}

IPluginFactory* createVst3Factory()
{
    {
        std::lock_guard<std::mutex> guard(infoLock);
        // An empty vendor means the records are not filled yet. Test and fill share one lock, so
        // two threads asking together do not fill them at the same time.
        if (factoryInfo.vendor[0] == 0) fillInfo();
    }
    auto* factory = new CPluginFactory(factoryInfo);
    factory->registerClass(&processorInfo, &Vst3PluginProcessor::createInstance);
    PClassInfo2 controllerInfo = processorInfo;
    Vst3PluginController::kClassId.toTUID(controllerInfo.cid);
    copyText8(controllerInfo.category, PClassInfo::kCategorySize, "Component Controller Class");
    controllerInfo.subCategories[0] = 0;
    factory->registerClass(&controllerInfo, &Vst3PluginController::createInstance);
    return factory;
}

} // namespace hosts
