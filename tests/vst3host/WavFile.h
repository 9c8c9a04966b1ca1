// WAV files for the test hosts: 32-bit float (format 3) and 16-bit PCM read, 32-bit float written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vst3host {

struct Wav {
    std::uint32_t sampleRate = 44100;
    std::vector<std::vector<float>> channels;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False for a missing file or one that is not a WAV of a supported format.
bool readWav(const std::string& path, Wav& wav);
bool writeWav(const std::string& path, const Wav& wav);

}  // namespace vst3host
