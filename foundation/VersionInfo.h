// The product identity: maker and product names, the version read from the library's version
// block, the copyright text, and what derives from them (names shown to hosts, per-product
// folders, the per-version registry key).
#pragma once

#include "foundation/VersionNumber.h"

#include <cstdint>
#include <ctime>
#include <string>

class VersionInfo {
public:
#if defined(_WIN32)
    // Reads "ProductVersion" and "LegalCopyright" from the plug-in library's version block.
    explicit VersionInfo(const std::string& productName);
#endif
    // From the texts of a version block: a version text that does not parse leaves version 1.0.
    VersionInfo(const std::string& productName, const std::string& productVersionText, const std::string& copyright);
    virtual ~VersionInfo() = default;

    std::string getProductName() const { return productName; }
    std::string getVendorName() const;
    std::string getFullName() const { return fullName; }
    // " <major>" for a major version above the first one, else empty.
    std::string getVersionSuffix() const;
    std::string getFullNameWithSuffix() const { return fullName + getVersionSuffix(); }
    std::string getCopyright() const { return copyright; }
    // "<Month> <day>, <year>" of the release date.
    std::string getDateText() const;
    // "Software\Veltrane\<product>\<major>.0"
    std::string getRegistryKeyPath() const;
    const VersionNumber& getVersion() const { return version; }

#if defined(_WIN32)
    // <application data>\Veltrane\<product><suffix>\ and <documents>\Veltrane\<product><suffix>\ .
    std::string getAppDataFolder() const;
    std::string getDocumentsFolder() const;
#endif

    const std::tm& getDate() const { return date; }
    void setDate(const std::tm& releaseDate) { date = releaseDate; }

    // A credit line for the About dialog; empty unless the product sets one.
    const std::string& getCreditText() const { return creditText; }
    void setCreditText(const std::string& text) { creditText = text; }

private:
    std::tm date{};
    std::string copyright;
    std::string creditText;
    std::int32_t firstMajorVersion = 1;
    std::string fullName;
    std::string productName;
    VersionNumber version;
};
