#include <gtest/gtest.h>

#include "gui/Animation.h"
#include "tests/editor/EditorFixture.h"

namespace {

using editortest::EditorFixture;

TEST_F(EditorFixture, OpensAtTheDesignSize)
{
    OrvellaInterface& w = win();
    EXPECT_EQ(w.getAnimator()->rate.get(), 25);
    EXPECT_EQ(w.features, 7u);
}

} // namespace
