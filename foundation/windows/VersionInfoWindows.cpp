#include "foundation/VersionInfo.h"

#include "foundation/windows/Folders.h"
#include "foundation/windows/ModuleInfo.h"

VersionInfo::VersionInfo(const std::string& productName)
    : VersionInfo(productName, readVersionString(kProductVersion, ""), readVersionString(kLegalCopyright, "")) {}

std::string VersionInfo::getAppDataFolder() const {
    return getVendorAppDataFolder(productName + getVersionSuffix());
}

std::string VersionInfo::getDocumentsFolder() const {
    return getVendorDocumentsFolder(productName + getVersionSuffix());
}
