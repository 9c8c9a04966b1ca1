// Notes of the piano roll: note 0 at 8.1757994 Hz, 12 notes per octave (note 69 = 440 Hz).
#pragma once
#include <cmath>

namespace editor {

namespace piano {

// The frequency of note n, Hz.
inline float noteFrequency(int note) { return float(8.1757994 * std::exp(double(note) * 0.0577622652)); }

// The nearest note of a frequency (half away from zero); 0 for a frequency of 0 or less.
inline int frequencyNote(float hz) {
    if (!(hz > 0.0f)) return 0;
    return int(std::lround(17.31234 * std::log(double(hz) * 0.122312196)));
}

// The frequency of the note nearest to hz.
inline float snapToNote(float hz) { return noteFrequency(frequencyNote(hz)); }

} // namespace piano

} // namespace editor
