/*
 * Looks up raw data resources by file name and serves them as input streams. Both the existence
 * test and the opening go through findModuleResource, so they agree on how a file name maps to a
 * resource.
 */
#include "foundation/windows/Resources.h"

#include "foundation/EResource.h"
#include "foundation/Paths.h"
#include "foundation/TextEncoding.h"
#include "foundation/windows/PluginModule.h"

#include <sstream>
#include <string>

HRSRC findModuleResource(std::string_view fileName) {
    const Utf16String name = utf8ToUtf16(getResourceName(fileName));
    if (name.empty()) return nullptr;
    return FindResourceW(getPluginModule(), name.c_str(), RT_RCDATA);
}

bool resourceExists(std::string_view fileName) {
    return findModuleResource(fileName) != nullptr;
}

std::unique_ptr<std::istream> openResourceStream(std::string_view fileName) {
    HRSRC resource = findModuleResource(fileName);
    if (resource == nullptr) throw EResource();
    // The resource handle belongs to the module it was found in, so loading and sizing must use
    // that same module.
    HMODULE module = getPluginModule();
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    // An empty resource is allowed and gives an empty stream; only missing bytes for a nonzero
    // size count as an error.
    if (data == nullptr && size != 0) throw EResource();
    std::string bytes;
    if (size != 0) bytes.assign(static_cast<const char*>(data), size);
    return std::make_unique<std::istringstream>(std::move(bytes), std::ios::in | std::ios::binary);
}
