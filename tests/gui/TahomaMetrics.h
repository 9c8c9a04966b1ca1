// Text widths as Windows lays out Tahoma, the window's face: each character advances by its
// advance width in Tahoma Regular (2048 units per em) scaled to the font's pixel height and
// rounded, which is how GDI places the glyphs of a hinted face. Windows' Tahoma is not on the
// machines the tests run on (wine draws another face under the name), so layout tests that must
// hold on Windows measure with this table. Characters outside it count as wide as "W".
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace guitest {

// Advance widths of Tahoma Regular for the printable ASCII characters 32..126.
inline int tahomaAdvanceUnits(unsigned char c) {
    static const short kAdvance[95] = {
        // space ! " # $ % & ' ( ) * + , - . /
        640, 705, 823, 1497, 1118, 1886, 1389, 440, 780, 780, 1118, 1497, 586, 745, 586, 795,
        // 0..9
        1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118, 1118,
        // : ; < = > ? @
        664, 664, 1497, 1497, 1497, 948, 1833,
        // A..Z
        1233, 1176, 1220, 1393, 1145, 1067, 1360, 1401, 748, 858, 1198, 1020, 1588, 1389, 1448, 1098, 1448,
        1239, 1143, 1150, 1356, 1219, 1845, 1188, 1167, 1108,
        // [ \ ] ^ _ `
        780, 795, 780, 1497, 1118, 1118,
        // a..z
        1077, 1120, 940, 1120, 1069, 647, 1120, 1147, 470, 595, 1034, 470, 1714, 1147, 1104, 1120, 1120, 739,
        915, 682, 1147, 1020, 1525, 1016, 1020, 912,
        // { | } ~
        1120, 1118, 1120, 1497};
    if (c < 32 || c > 126) return 1845;
    return kAdvance[c - 32];
}

// Width in pixels of one line of UTF-8 text in Tahoma at a point size on a 96 dpi screen.
inline int tahomaTextWidth(const std::string& s, int points) {
    const int pixels = (points * 96 + 36) / 72; // MulDiv (size, 96, 72): the font's em in pixels
    int width = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80) continue;
        width += static_cast<int>(std::lround(tahomaAdvanceUnits(c) * pixels / 2048.0));
    }
    return width;
}

} // namespace guitest
