/*
 * Unpacks one folder from an archive embedded as a resource, passing the resource's stream to a
 * SetupDocsReader.
 */
#include "foundation/windows/SetupDocsInstaller.h"

#include "foundation/EResource.h"
#include "foundation/SetupDocsReader.h"
#include "foundation/windows/Resources.h"

#include <memory>

namespace {
constexpr std::string_view kArchiveResource = "WindowsSetupDocs";
}

bool installSetupDocsFolder(std::string_view folderName, std::string_view targetFolder, bool overwrite) {
    if (!resourceExists(kArchiveResource)) return false;
    // Declared before the reader, which gets only a raw pointer, so the stream outlives it.
    std::unique_ptr<std::istream> stream;
    try {
        stream = openResourceStream(kArchiveResource);
    } catch (const EResource&) {
        // A failed load is reported like a missing archive, as false.
        return false;
    }
    SetupDocsReader reader(stream.get(), overwrite);
    return reader.installFolder(folderName, targetFolder);
}
