/*
 * Reads known resources from a test library through BinaryResourceReader and checks values, read
 * position and failure state. The library must be loaded and made the plug-in module first, since
 * the reader is given only a resource name.
 */
#include "foundation/EResource.h"
#include "foundation/windows/BinaryResourceReader.h"
#include "tests/foundation_windows/ResourceTestLibraries.h"
#include <gtest/gtest.h>

namespace {

TEST(BinaryResourceReader, ReadsTheResourceBytesAndRefusesAnOverlongString) {
    LoadedLibrary library(testLibraryPath("orvella_testres"));
    ASSERT_NE(library.get(), nullptr);
    // Declared after the library, so it is destroyed first and the module is reset before the
    // library is freed.
    PluginModuleScope scope(library.get());

    BinaryResourceReader reader("Knob.png");  // 256 bytes 00 01 02 ... FF
    EXPECT_EQ(reader.readHeader(), std::string("\x00\x01\x02\x03", 4));
    // Numbers are little-endian: bytes 04 05 06 07 give 0x07060504, and the next read starts at
    // 08.
    EXPECT_EQ(reader.getVersion(), 0x07060504u);
    EXPECT_EQ(reader.readUInt32(), 0x0B0A0908u);
    EXPECT_TRUE(reader.good());
    // A string whose length field reads 0x0F0E0D0C: far more than the 240 bytes left.
    EXPECT_EQ(reader.readString(), "");
    EXPECT_TRUE(reader.failed());

    BinaryResourceReader empty("EmptyData");
    EXPECT_EQ(empty.readHeader(), "");
    EXPECT_TRUE(empty.failed());
}

TEST(BinaryResourceReader, MissingResourceThrows) {
    LoadedLibrary library(testLibraryPath("orvella_testres"));
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    try {
        BinaryResourceReader reader("NoSuchThing.bin");
        FAIL() << "no exception";
    } catch (const EResource& e) {
        EXPECT_STREQ(e.what(), "Resource not found");
    }
}

}  // namespace
