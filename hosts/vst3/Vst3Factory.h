// The plug-in's VST 3 class factory: the processor and the controller class.
#pragma once

#include <cstdint>

namespace Steinberg {
class IPluginFactory;
}
namespace framework { class GenericPlugin; }

namespace hosts {

// The sub-categories text for a plug-in model's category.
const char* getVst3Category(const framework::GenericPlugin& plugin);

// A new factory (one reference, owned by the caller). The first call fills the class records
// from a temporary plug-in model; later calls reuse them.
Steinberg::IPluginFactory* createVst3Factory();

} // namespace hosts
