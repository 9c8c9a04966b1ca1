// The model's copies of the display data the processor produces: one proxy per audio, level and
// spectrum source, the louder-of-both-channels views of the per-channel level sources, and the
// MIDI messages the processor echoes. Built by the model's initialize. The stream is read inside
// the window's lock (GenericPlugin::applyDisplayData takes it); the proxies belong to the thread
// that holds that lock and need no locks of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/LockFreeQueue.h"

class BinaryDataReader;
class BinaryDataWriter;

namespace framework {

class AudioSourceProxy;
class CombinedLevelSource;
class GenericPluginBase;
class LevelSourceProxy;
class SpectrumSourceProxy;

class PluginDisplayCopies {
public:
    // Echoed MIDI messages (status, data1, data2, unused).
    struct EchoedMidi {
        uint8_t status, data1, data2, unused;
    };

    // The source counts, the MIDI-echo flag and the channel count are the owner's, read when
    // they are needed.
    explicit PluginDisplayCopies(const GenericPluginBase& owner);
    ~PluginDisplayCopies();
    PluginDisplayCopies(const PluginDisplayCopies&) = delete;
    PluginDisplayCopies& operator=(const PluginDisplayCopies&) = delete;

    // Makes fresh proxies for the owner's source counts, and the echo queue with the MIDI-echo
    // flag.
    void build();
    void releaseMidiEcho() { midiEchoQueue.reset(); }

    // Reads one display-data stream onto the proxies (per-channel proxies of at most two
    // channels), then the echoed messages unless a discard was asked for since the last read.
    void read(BinaryDataReader& reader);
    // The next read drops the echoed messages it finds (they were meant for another window).
    void discardNextMidiEcho() { discardMidiEcho = true; }
    // One byte per level proxy: 1 when the window asked for a reset since the last write.
    void writeLevelResetRequests(BinaryDataWriter& writer);

    // Null without such a source; built on first use.
    CombinedLevelSource* getCombinedLevelSource(int32_t source);
    // Points the combined views that exist at the proxies of the owner's channel count.
    void repointCombinedLevelSources();

    int32_t getAudioProxyCount() const { return static_cast<int32_t>(audioProxies.size()); }
    AudioSourceProxy* getAudioProxy(int32_t i) const;
    int32_t getLevelProxyCount() const { return static_cast<int32_t>(levelProxies.size()); }
    LevelSourceProxy* getLevelProxy(int32_t i) const;
    // Proxy of per-channel level source i for channel c (0 or 1); null outside.
    LevelSourceProxy* getChannelLevelProxy(int32_t i, int32_t channel) const;
    int32_t getSpectrumProxyCount() const { return static_cast<int32_t>(spectrumProxies.size()); }
    SpectrumSourceProxy* getSpectrumProxy(int32_t i) const;
    // Null without the MIDI-echo flag.
    LockFreeQueue<EchoedMidi>* getMidiEchoQueue() const { return midiEchoQueue.get(); }

private:
    void rebuildCombinedLevelSource(int32_t i);

    const GenericPluginBase& owner;
    std::vector<std::unique_ptr<AudioSourceProxy>> audioProxies;
    std::vector<std::unique_ptr<LevelSourceProxy>> levelProxies;
    std::vector<std::unique_ptr<CombinedLevelSource>> combinedLevelSources;
    std::vector<std::unique_ptr<SpectrumSourceProxy>> spectrumProxies;
    std::unique_ptr<LockFreeQueue<EchoedMidi>> midiEchoQueue;
    // Set when a window attaches or detaches; cleared by the next read.
    bool discardMidiEcho = false;
};

} // namespace framework
