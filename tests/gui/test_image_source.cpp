// Images by name: a missing or unreadable one leaves an empty bitmap, so the window stays usable,
// and is reported once per name.
#include "gui/ImageSource.h"

#include "gui/MemoryBitmap.h"
#include "tests/gui/ArtworkImages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> reports;

void record(std::string_view name, const char* reason) { reports.push_back(std::string(name) + ": " + reason); }

std::unique_ptr<std::istream> openTestImage(std::string_view name) {
    if (name == "Corrupt.png") return std::make_unique<std::istringstream>(std::string("not an image"));
    if (name == "Missing.png") return nullptr;
    return guitest::openArtwork(name);
}

TEST(ImageSource, FailedImagesAreReportedOncePerName) {
    gui::setImageOpener(&openTestImage);
    gui::setImageFailureReporter(&record);
    reports.clear();
    gui::MemoryBitmap bitmap;
    struct Case {
        const char* name;
        bool loads;
    } cases[] = {{"Missing.png", false}, {"Corrupt.png", false}, {"KnobOuterBackNormal.png", true},
                 {"", false},            {"Missing.png", false}, {"Corrupt.png", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(gui::loadImage(bitmap, c.name), c.loads) << c.name;
        EXPECT_EQ(bitmap.getWidth() > 0, c.loads) << c.name;
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].rfind("Missing.png: ", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1].rfind("Corrupt.png: ", 0), 0u) << reports[1];
    // Asking whether optional artwork is there reports nothing.
    EXPECT_FALSE(gui::imageExists("Optional.png"));
    EXPECT_TRUE(gui::imageExists("KnobOuterBackNormal.png"));
    EXPECT_EQ(reports.size(), 2u);
    // A new reporter hears each name again.
    gui::setImageFailureReporter(&record);
    gui::loadImage(bitmap, "Missing.png");
    EXPECT_EQ(reports.size(), 3u);
    gui::setImageFailureReporter(nullptr);
    gui::setImageOpener(nullptr);
}

} // namespace
