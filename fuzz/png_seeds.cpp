// Writes a few small valid PNG images (RGB and RGBA, every filter, split data) as fuzzing seeds.
#include "tools/generators/PngWriter.h"

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int n = 0;
    for (bool alpha : {false, true}) {
        // Six filter settings for each of the two alpha modes give twelve files, seed0.png to
        // seed11.png.
        for (int filter = -1; filter <= 4; ++filter) {
            std::vector<gui::Color> px;
            // Red and green wrap at 256, so i = 7 stores 259 as red 3. With alpha on, i * 7 runs
            // from 0 to 238 without wrapping.
            for (int i = 0; i < 7 * 5; ++i)
                px.emplace_back(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(255 - i * 5),
                                static_cast<std::uint8_t>(alpha ? i * 7 : 255));
            png::Options o;
            o.alpha = alpha;
            o.filter = filter;
            o.idatSize = filter == -1 ? 9 : 0;
            // Filter 2 goes without gamma.
            o.gamma = filter != 2;
            o.extraChunk = filter == 3;
            const std::string file = png::encode(7, 5, px, o);
            std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".png", std::ios::binary) << file;
        }
    }
    return 0;
}
