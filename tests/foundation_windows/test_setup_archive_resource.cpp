/*
 * Checks that a named folder of an archive is installed from a resource inside the plug-in
 * library. The fixture packs the archive, adds it to a copy of a test library and loads that copy,
 * in this order, since the file must be complete before it is mapped. Each test then sets the
 * plug-in module, installs into a target folder and looks at what was written there.
 */
#include "ResourceTestLibraries.h"

#include "foundation/windows/SetupDocsInstaller.h"
#include "tools/generators/SetupArchiveWriter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace setup_archive;

namespace {

const std::string kClean = pattern(768, 11);
const std::string kSide = pattern(768, 12);

// One file lies directly in the folder and one a level deeper, so installing has to create a
// subfolder too.
std::string sampleArchive() {
    return archive(list({folder("FactoryPresets", list({file("Clean.vtp", kClean),
                                                         folder("Stereo", list({file("Side.vtp", kSide)}))}))}),
                   2);
}

// A copy of a resource-free test library with the archive added as its "WindowsSetupDocs"
// resource, loaded as the plug-in module.
class SetupArchiveResource : public ::testing::Test {
protected:
    void SetUp() override {
        folder = uniqueTempFolder("setupdocs");
        ASSERT_TRUE(CreateDirectoryW(utf8ToUtf16(folder).c_str(), nullptr));
        libraryPath = folder + "\\with_archive.dll";
        // Works on a copy because the update changes the file, and other tests use the original as
        // a library without resources.
        ASSERT_TRUE(CopyFileW(utf8ToUtf16(testLibraryPath("orvella_testres_none")).c_str(),
                              utf8ToUtf16(libraryPath).c_str(), FALSE));
        const std::string bytes = sampleArchive();
        // FALSE keeps resources the file already has.
        HANDLE update = BeginUpdateResourceW(utf8ToUtf16(libraryPath).c_str(), FALSE);
        ASSERT_NE(update, nullptr);
        // The name is in capitals, the form in which Win32 looks up resource names.
        ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, L"WINDOWSSETUPDOCS", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                    const_cast<char*>(bytes.data()), DWORD(bytes.size())));
        // FALSE writes the changes to the file; TRUE would discard them.
        ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
        library = LoadLibraryW(utf8ToUtf16(libraryPath).c_str());
        ASSERT_NE(library, nullptr);
        // Only named here, not created, so that targetExists can tell whether an install made it.
        target = folder + "\\Presets";
    }
    void TearDown() override {
        // The setting is cleared first so that it does not point at a freed module, and the
        // library is freed before the folder goes because a loaded DLL cannot be deleted. The
        // error code keeps a failed clean-up from throwing.
        setPluginModule(nullptr);
        if (library != nullptr) FreeLibrary(library);
        std::error_code ec;
        fs::remove_all(fs::path(utf8ToUtf16(folder)), ec);
    }

    // A file that cannot be opened reads as an empty text and so fails the comparison.
    std::string read(const std::string& relative) const {
        std::ifstream in(fs::path(utf8ToUtf16(target + "\\" + relative)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool targetExists() const { return GetFileAttributesW(utf8ToUtf16(target).c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string folder, libraryPath, target;
    HMODULE library = nullptr;
};

}  // namespace

TEST_F(SetupArchiveResource, InstallsANamedFolderFromTheLibrary) {
    PluginModuleScope scope(library);
    EXPECT_FALSE(installSetupDocsFolder("ApplicationData", target, false));
    EXPECT_FALSE(targetExists()) << "a folder the archive lacks creates nothing";

    // The folder name matches without regard to case, and a backslash at the end of the target is
    // accepted.
    ASSERT_TRUE(installSetupDocsFolder("factorypresets", target + "\\", false));
    EXPECT_EQ(read("Clean.vtp"), kClean);
    EXPECT_EQ(read("Stereo\\Side.vtp"), kSide);

    // The temporary stream closes at the end of this statement, so the file is written and free
    // before the next install.
    std::ofstream(fs::path(utf8ToUtf16(target + "\\Clean.vtp")), std::ios::binary | std::ios::trunc) << "mine";
    // With false an existing file stays as it is and the call still succeeds; with true it is
    // overwritten.
    EXPECT_TRUE(installSetupDocsFolder("FactoryPresets", target, false));
    EXPECT_EQ(read("Clean.vtp"), "mine");
    EXPECT_TRUE(installSetupDocsFolder("FactoryPresets", target, true));
    EXPECT_EQ(read("Clean.vtp"), kClean);
}

TEST_F(SetupArchiveResource, WithoutTheResourceNothingIsInstalled) {
    setPluginModule(nullptr);  // the test program carries no archive
    EXPECT_FALSE(installSetupDocsFolder("FactoryPresets", target, true));
    EXPECT_FALSE(targetExists());
}
