// The test host's WAV files: float round trip, PCM reading, refusal of broken files.
#include <gtest/gtest.h>

#include <cstring>

#include "testhost/Signals.h"
#include "testhost/WavFile.h"

TEST(WavFile, FloatRoundTripAndPcmRead) {
    WavData data;
    data.sampleRate = 44100;
    data.channels = {testsignal::logSweep(44100, 0.1, 100, 1000, 0.5f), testsignal::noiseBursts(44100, 0.1, 0.01, 0.2f, 3)};
    WavData back;
    ASSERT_TRUE(decodeWav(encodeWav(data), back));
    EXPECT_EQ(back.sampleRate, 44100u);
    // Compared exactly, without a tolerance: the float samples must survive bit for bit in value.
    EXPECT_EQ(back.channels, data.channels);

    // 16-bit PCM, one channel, two samples, with an odd-sized chunk before the data.
    const uint8_t pcm[] = {'R', 'I', 'F', 'F', 47, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                           0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0, 'j', 'u', 'n', 'k', 1, 0, 0, 0, 0, 0,
                           'd', 'a', 't', 'a', 4, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0};
    // The one-byte chunk is followed by a pad byte its length does not count; unless the reader
    // skips it, the data chunk is missed. 0x4000 is 16384 / 32768 = 0.5, and 0xC000 is -0.5.
    ASSERT_TRUE(decodeWav(std::vector<uint8_t>(std::begin(pcm), std::end(pcm)), back));
    EXPECT_EQ(back.sampleRate, 48000u);
    // The round trip left two channels in back, so decoding must replace them, not append.
    ASSERT_EQ(back.channels.size(), 1u);
    EXPECT_EQ(back.channels[0], (std::vector<float>{0.5f, -0.5f}));
}

TEST(WavFile, BrokenFilesAreRefused) {
    WavData data;
    data.channels = {{0.1f, 0.2f}};
    const std::vector<uint8_t> good = encodeWav(data);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 20)); // cut inside the format
    std::vector<uint8_t> longChunk = good;
    longChunk[40] = 0xFF; // data size past the end
    bad.push_back(longChunk);
    std::vector<uint8_t> eightBit = good;
    // Byte 20 is the format tag and byte 34 the bits per sample, which makes this 8-bit PCM.
    eightBit[20] = 1;
    eightBit[34] = 8;
    bad.push_back(eightBit);
    std::vector<uint8_t> noChannels = good;
    // The low byte of the channel count, 1 before.
    noChannels[22] = 0;
    bad.push_back(noChannels);
    for (size_t i = 0; i < bad.size(); ++i) {
        // Fresh for each file, so an earlier message cannot satisfy the check below.
        WavData out;
        std::string error;
        EXPECT_FALSE(decodeWav(bad[i], out, &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
}
