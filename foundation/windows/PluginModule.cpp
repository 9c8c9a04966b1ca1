/*
 * Holds one module handle in an atomic, so threads can store and read it without a lock.
 */
#include "foundation/windows/PluginModule.h"

#include <atomic>

namespace {
std::atomic<HMODULE> pluginModule{nullptr};
}

void setPluginModule(HMODULE module) {
    pluginModule.store(module);
}

HMODULE getPluginModule() {
    HMODULE module = pluginModule.load();
    return module != nullptr ? module : GetModuleHandleW(nullptr);
}
