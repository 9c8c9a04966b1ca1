/*
 * Opens the editor window and checks its starting values, then reopens it at several sizes while a
 * callback gathers image failures into a shared list that must stay empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Animation.h"
#include "gui/ImageSource.h"
#include "tests/editor/EditorFixture.h"

using namespace editor;

namespace {

using editortest::EditorFixture;

TEST_F(EditorFixture, OpensAtTheDesignSize)
{
    OrvellaInterface& w = win();
    EXPECT_EQ(w.getAnimator()->rate.get(), 25);
    EXPECT_EQ(w.features, 7u);
}

// At namespace scope because recordImageFailure receives no context to reach a local through; the
// test clears it before installing the callback.
std::vector<std::string> imageFailures;

void recordImageFailure(std::string_view name, const char* reason)
{
    imageFailures.push_back(std::string(name) + ": " + reason);
}

// Every image the window names is in the artwork, at every size and with the piano roll.
TEST_F(EditorFixture, EveryImageTheWindowNamesLoads)
{
    imageFailures.clear();
    gui::setImageFailureReporter(&recordImageFailure);
    settings().pianoRoll = true;
    for (const auto& size : {std::pair{850, 524}, std::pair{1200, 740}, std::pair{720, 465}})
        reopen(size.first, size.second);
    win().midiLearnActive = true;
    win().midiLearnActive = false;
    ui->drain();
    // Uninstalled so that later tests add nothing here.
    gui::setImageFailureReporter(nullptr);
    EXPECT_EQ(imageFailures, std::vector<std::string>{});
}

} // namespace
