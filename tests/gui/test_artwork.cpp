/*
 * Loads every image named in the manifest from the artwork directory, hands the set to the shared
 * constraint checks, and reads the header bytes of one PNG directly.
 */
#include "ArtworkChecks.h"

#include <fstream>

TEST(Artwork, EveryImageLoadsAndKeepsItsLayoutRules) {
    const auto names = artwork_checks::manifestNames(ORVELLA_ARTWORK_MANIFEST);
    ASSERT_EQ(names.size(), 125u);
    auto images = artwork_checks::loadAll(names, [](const std::string& file) -> std::unique_ptr<std::istream> {
        auto in = std::make_unique<std::ifstream>(std::string(ORVELLA_ARTWORK_DIR) + "/" + file, std::ios::binary);
        return *in ? std::move(in) : nullptr;
    });
    // A file that cannot be opened gives a null stream, so the loaded set is counted apart from
    // the names.
    ASSERT_EQ(images.size(), 125u);
    artwork_checks::checkConstraints(images);
}

TEST(Artwork, FilesAreRgbaWithExactGamma) {
    std::ifstream in(std::string(ORVELLA_ARTWORK_DIR) + "/CurvePeak.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 41u);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(bytes[24], 8); // bit depth
    EXPECT_EQ(bytes[25], 6); // RGBA
    EXPECT_EQ(bytes[28], 0); // not interlaced
    // gAMA must directly follow IHDR for this offset to hold: 8 signature bytes and 25 of IHDR end
    // at 33, and the chunk's length takes four more.
    EXPECT_EQ(bytes.substr(37, 8), std::string("gAMA\0\0\xb1\x8f", 8)); // 45455
}
