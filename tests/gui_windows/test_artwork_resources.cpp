/*
 * Loads a library that carries artwork as resources and checks that the files named in the
 * manifest can be found and opened there, then runs the shared checks on the loaded images.
 */
#include "ArtworkChecks.h"
#include "ResourceTestLibraries.h"

#include "foundation/EResource.h"
#include "foundation/windows/Resources.h"

TEST(ArtworkResources, EveryImageIsAResourceUnderItsUpperCaseName) {
    LoadedLibrary library(testLibraryPath("orvella_artwork_testres"));
    ASSERT_NE(library.get(), nullptr);
    // Declared after the library, so the scope ends before the library handle is released.
    PluginModuleScope scope(library.get());

    const auto names = artwork_checks::manifestNames(ORVELLA_ARTWORK_MANIFEST);
    ASSERT_EQ(names.size(), 125u);
    for (const std::string& name : names) {
        // Drops the four characters of the extension: knob.png is looked up as KNOB.
        std::string upper = name.substr(0, name.size() - 4);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(resourceExists(upper)) << upper;
    }
    auto images = artwork_checks::loadAll(names, [](const std::string& file) { return openResourceStream(file); });
    ASSERT_EQ(images.size(), 125u);
    artwork_checks::checkConstraints(images);

    EXPECT_FALSE(resourceExists("Background.png"));
    EXPECT_THROW(openResourceStream("Background.png"), EResource);
}
