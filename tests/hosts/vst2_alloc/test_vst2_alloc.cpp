// The VST 2.4 face allocates nothing on the audio thread: replacing and accumulating process,
// MIDI events and host automation run on storage made before processing starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "hosts/vst2/Vst2PluginAdapter.h"

#include "tests/support/CountingAllocator.h"

using namespace hosts;

namespace {

// audioMaster hands out its address, so the loop below moves the transport by writing these fields
// in place.
VstTimeInfo timeInfo{};

// Any opcode other than the two handled here gets 0.
VstIntPtr VSTCALLBACK audioMaster(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&timeInfo);
    return 0;
}

TEST(Vst2Allocation, ProcessEventsAndAutomationAllocateNothing) {
    {
        // Proves the counter is live: if it never moved, the zero expected after the loop would
        // pass without testing anything.
        const long a = allocations.load();
        auto* probe = new std::vector<float>(16);
        EXPECT_GT(allocations.load() - a, 0) << "the allocation probe counts";
        delete probe;
    }
    timeInfo.tempo = 128.0;
    timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    for (uint32_t variant : {0u, 3u}) {
        auto effect = std::make_unique<Vst2PluginAdapter>(&audioMaster, variant, "host.exe");
        AEffect* e = effect->getAeffect();
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0.0f);
        // Processing is switched on only after the sample rate and block size are set.
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        // Eight bells on both channels.
        for (int b = 0; b < 8; ++b) {
            // Seven parameters per band, so band 3 starts at 21 and these calls set 21, 25 and 23.
            e->setParameter(e, b * 7 + 0, 0.5f);
            e->setParameter(e, b * 7 + 4, 0.0f);
            e->setParameter(e, b * 7 + 2, 0.6f);
        }
        std::vector<std::vector<float>> in(4, std::vector<float>(256)), out(2, std::vector<float>(256));
        for (auto& v : in)
            for (size_t i = 0; i < v.size(); ++i) v[i] = 0.3f * float(std::sin(0.05 * double(i)));
        float* ip[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        VstMidiEvent cc{};
        cc.type = kVstMidiType;
        cc.byteSize = sizeof(cc);
        cc.midiData[0] = char(0xB0);
        cc.midiData[1] = 7;
        VstEvents events{};
        events.numEvents = 1;
        // The list holds a pointer to cc, so the loop changes the message sent by editing cc
        // alone.
        events.events[0] = reinterpret_cast<VstEvent*>(&cc);
        // Warm up: the first blocks build every node.
        for (int k = 0; k < 4; ++k) e->processReplacing(e, ip, op, 256);

        // Read after the warm-up, so building the nodes is not counted.
        const long before = allocations.load();
        for (int k = 0; k < 64; ++k) {
            cc.midiData[2] = char(k & 0x7F);
            cc.deltaFrames = k % 200;
            e->dispatcher(e, effProcessEvents, 0, 0, &events, 0.0f);
            e->setParameter(e, (k % 8) * 7 + 1, 0.3f + 0.005f * float(k));
            e->setParameter(e, (k % 8) * 7 + 2, 0.4f + 0.003f * float(k));
            // Odd rounds render 256 frames, even ones 1 + k. At k = 10 that is 11 frames with the
            // event at offset 10, the last frame, so the offset stays inside the block.
            e->processReplacing(e, ip, op, k % 2 ? 256 : 1 + k);
            e->process(e, ip, op, 100);
            timeInfo.samplePos += 256;
            timeInfo.ppqPos += 0.01;
        }
        EXPECT_EQ(allocations.load() - before, 0) << "variant " << variant;
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        // effClose destroys the adapter, so the unique_ptr gives up ownership first; otherwise it
        // would be deleted twice.
        effect.release();
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
}

} // namespace
