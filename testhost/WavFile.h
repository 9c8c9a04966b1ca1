// RIFF/WAVE files of the test host: 32-bit float written; 32-bit float and 16/24-bit PCM read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavData {
    uint32_t sampleRate = 48000;
    // One vector per channel, all of the same length.
    std::vector<std::vector<float>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False when the file cannot be written.
bool writeWavFile(const std::string& path, const WavData& data);
// False, with an explanation in error, for a file that is not a WAVE file of a known sample format.
bool readWavFile(const std::string& path, WavData& data, std::string* error = nullptr);
// The same on bytes in memory.
std::vector<uint8_t> encodeWav(const WavData& data);
bool decodeWav(const std::vector<uint8_t>& bytes, WavData& data, std::string* error = nullptr);
