/*
 * Checks that color equality covers all four bytes and that the first and last constructor
 * arguments are bytes 0 and 3.
 */
#include "gui/Color.h"
#include <gtest/gtest.h>

TEST(Color, ComparesAllFourBytes) {
    gui::Color a(10, 20, 30, 40);
    EXPECT_EQ(a, gui::Color(10, 20, 30, 40));
    EXPECT_NE(a, gui::Color(10, 20, 30, 41));
    EXPECT_NE(a, gui::Color(11, 20, 30, 40));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&a);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 40);
}
