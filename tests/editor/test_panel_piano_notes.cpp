// Notes of the piano roll: the nearest note of a frequency and the note's own frequency.
#include "editor/PianoNotes.h"

#include <gtest/gtest.h>

using namespace editor;

namespace {

TEST(PianoNotes, NearestNoteAndItsFrequency) {
    const struct {
        float hz;
        int note;
    } table[] = {{440.0f, 69}, {445.0f, 69}, {452.0f, 69}, {453.5f, 70}, {261.6256f, 60}, {8.1757994f, 0},
                 {27.5f, 21},  {4186.01f, 108}, {20000.0f, 135}, {0.0f, 0}, {-5.0f, 0}, {1.0f, -36}};
    for (const auto& row : table) EXPECT_EQ(piano::frequencyNote(row.hz), row.note) << row.hz;
    EXPECT_NEAR(piano::noteFrequency(69), 440.0f, 1e-3f);
    EXPECT_NEAR(piano::noteFrequency(57), 220.0f, 1e-3f);
    EXPECT_NEAR(piano::snapToNote(445.0f), 440.0f, 1e-3f);
    // Every note's frequency snaps to itself.
    for (int n = 0; n < 140; ++n) EXPECT_EQ(piano::frequencyNote(piano::noteFrequency(n)), n) << n;
}

} // namespace
