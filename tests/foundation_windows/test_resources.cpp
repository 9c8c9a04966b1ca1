/*
 * Checks how resources are found by file name and read as streams. The search uses the shared
 * plug-in module, which PluginModuleScope points at the loaded library for one block; with none
 * set, the program itself is searched. The last test lets the library search through its own
 * export instead, independent of the program's setting.
 */
#include "ResourceTestLibraries.h"

#include "foundation/EResource.h"
#include "foundation/windows/Resources.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

class Resources : public ::testing::Test {
protected:
    // Loaded anew for each test. A failed load leaves a null handle, which the tests check before
    // anything else.
    LoadedLibrary library{testLibraryPath("orvella_testres")};
};

std::string readAll(std::istream& stream) {
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(Resources, FoundByFileNameWithoutExtension) {
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    EXPECT_NE(findModuleResource("Knob.png"), nullptr);
    EXPECT_TRUE(resourceExists("Knob.png"));
    // Case and extension play no part in the search, so this and the next name lead to the same
    // resource as Knob.png.
    EXPECT_TRUE(resourceExists("KNOB"));
    EXPECT_TRUE(resourceExists("knob.anything"));
    EXPECT_TRUE(resourceExists("Archive.tar.gz"));
    // Only the last extension is cut. Archive.tar.gz is looked up as Archive.tar, while this name
    // is looked up as Archive and finds nothing.
    EXPECT_FALSE(resourceExists("Archive.tar"));
    EXPECT_FALSE(resourceExists("Missing.png"));
    EXPECT_FALSE(resourceExists(""));
}

TEST_F(Resources, StreamHoldsACopyOfTheBytes) {
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    auto knob = openResourceStream("Knob.png");
    ASSERT_TRUE(knob);
    const std::string bytes = readAll(*knob);
    ASSERT_EQ(bytes.size(), 256u);
    // Every byte value occurs once and in order, so a stop at zero or a line end conversion would
    // show. The cast is needed where char is signed: 200 would otherwise compare as -56.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<unsigned char>(bytes[i]), i);

    auto archive = openResourceStream("Archive.tar.gz");
    EXPECT_EQ(readAll(*archive), "tar");

    // A resource without content opens as an empty stream and is not treated as missing.
    auto empty = openResourceStream("EmptyData.bin");
    EXPECT_EQ(readAll(*empty), "");
}

TEST_F(Resources, MissingResourceThrows) {
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    try {
        openResourceStream("Missing.png");
        FAIL() << "no exception";
    } catch (const EResource& e) {
        EXPECT_STREQ(e.what(), "Resource not found");
    }
    EXPECT_THROW(openResourceStream(""), std::runtime_error);
}

TEST_F(Resources, WithoutPluginModuleTheProgramIsSearched) {
    ASSERT_NE(library.get(), nullptr);
    setPluginModule(nullptr);
    EXPECT_EQ(getPluginModule(), GetModuleHandleW(nullptr));
    // The library is still loaded, but being loaded is not enough to be searched.
    EXPECT_FALSE(resourceExists("Knob.png"));
    EXPECT_THROW(openResourceStream("Knob.png"), EResource);
}

TEST_F(Resources, LibraryFindsItsOwnResources) {
    ASSERT_NE(library.get(), nullptr);
    // The library's entry point kept its own handle; the program's plug-in module stays unset.
    auto hasResource = library.function<int (*)(const char*)>("orvellaTestHasResource");
    ASSERT_NE(hasResource, nullptr);
    EXPECT_EQ(hasResource("Knob.png"), 1);
    EXPECT_EQ(hasResource("Missing.png"), 0);
    EXPECT_FALSE(resourceExists("Knob.png"));
}
