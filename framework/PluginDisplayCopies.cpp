// The model's display-data copies, and the model operations that reach them.
#include "framework/PluginDisplayCopies.h"

#include <algorithm>

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/CriticalSection.h"
#include "framework/DisplayDataProxies.h"
#include "framework/GenericPlugin.h"

using namespace dsp;

namespace framework {

// ---------------------------------------------------------------------------------------------
// PluginDisplayCopies

PluginDisplayCopies::PluginDisplayCopies(const GenericPluginBase& owner) : owner(owner) {}

PluginDisplayCopies::~PluginDisplayCopies() = default;

// Replaces every proxy, so pointers handed out before this call no longer point to live objects.
// The proxy counts are fixed here, while the channel count may still change afterwards.
void PluginDisplayCopies::build()
{
    audioProxies.clear();
    for (int32_t i = 0; i < owner.getAudioSourceCount(); ++i)
        audioProxies.push_back(std::make_unique<AudioSourceProxy>());
    levelProxies.clear();
    // Single sources come first, then all per-channel sources of channel 0, then those of channel
    // 1. With 3 single and 2 per-channel sources there are 7 proxies, and source 1 of channel 1 is
    // at 3 + 1 * 2 + 1 = 6.
    const int32_t levelCount = owner.getSingleLevelSourceCount() + 2 * owner.getChannelLevelSourceCount();
    for (int32_t i = 0; i < levelCount; ++i)
        levelProxies.push_back(std::make_unique<LevelSourceProxy>());
    combinedLevelSources.clear();
    // The slots start out null and are filled on first request. A negative count is raised to 0,
    // since the cast would otherwise turn it into a huge size.
    combinedLevelSources.resize(static_cast<size_t>(std::max(owner.getChannelLevelSourceCount(), 0)));
    spectrumProxies.clear();
    for (int32_t i = 0; i < owner.getSpectrumSourceCount(); ++i)
        spectrumProxies.push_back(std::make_unique<SpectrumSourceProxy>());
    if (owner.hasMidiEcho())
        midiEchoQueue = std::make_unique<LockFreeQueue<EchoedMidi>>(64);
}

AudioSourceProxy* PluginDisplayCopies::getAudioProxy(int32_t i) const
{
    return i >= 0 && i < getAudioProxyCount() ? audioProxies[static_cast<size_t>(i)].get() : nullptr;
}

LevelSourceProxy* PluginDisplayCopies::getLevelProxy(int32_t i) const
{
    return i >= 0 && i < getLevelProxyCount() ? levelProxies[static_cast<size_t>(i)].get() : nullptr;
}

LevelSourceProxy* PluginDisplayCopies::getChannelLevelProxy(int32_t i, int32_t channel) const
{
    // The source index needs its own check, because an index past its block would land in the next
    // one: with 3 single and 2 per-channel sources, source 2 of channel 0 would give 5, which is
    // source 0 of channel 1.
    if (i < 0 || i >= owner.getChannelLevelSourceCount() || channel < 0 || channel > 1)
        return nullptr;
    return getLevelProxy(owner.getSingleLevelSourceCount() + channel * owner.getChannelLevelSourceCount() + i);
}

SpectrumSourceProxy* PluginDisplayCopies::getSpectrumProxy(int32_t i) const
{
    return i >= 0 && i < getSpectrumProxyCount() ? spectrumProxies[static_cast<size_t>(i)].get() : nullptr;
}

// The sections carry no tags, so the order audio, level, spectrum, echo has to match what the
// writer of the stream produces.
void PluginDisplayCopies::read(BinaryDataReader& reader)
{
    for (auto& proxy : audioProxies)
        proxy->read(reader);
    // Only two channels' worth of per-channel proxies exist.
    const int32_t channels = std::clamp(owner.getChannelCount(), 0, 2);
    // With 3 single and 2 per-channel sources, one channel reads 3 + 2 = 5 proxies and leaves the
    // last two untouched. The minimum keeps the loop inside the proxies that were built.
    const int32_t levelCount = std::min(
        owner.getSingleLevelSourceCount() + owner.getChannelLevelSourceCount() * channels, getLevelProxyCount());
    for (int32_t i = 0; i < levelCount; ++i)
        levelProxies[static_cast<size_t>(i)]->read(reader);
    for (auto& proxy : spectrumProxies)
        proxy->read(reader);
    if (midiEchoQueue) {
        uint8_t marker = 0;
        // Each message is a marker byte of 1 followed by three data bytes. Any other marker, or a
        // failed read, ends the list, so 1, 144, 60, 100, 0 yields one message.
        while (reader.readBytes(&marker, 1) && marker == 1) {
            uint8_t bytes[3];
            if (!reader.readBytes(bytes, 3))
                break;
            // A discarded message is still read in full, so the stream position advances just as
            // it does for one that is kept.
            if (!discardMidiEcho)
                midiEchoQueue->push({bytes[0], bytes[1], bytes[2], 0});
        }
    }
    // Cleared even when there is no queue, so a discard request lasts for one read only.
    discardMidiEcho = false;
}

void PluginDisplayCopies::writeLevelResetRequests(BinaryDataWriter& writer)
{
    // Covers every proxy that was built, whatever the channel count, so the number of bytes stays
    // the same when channels change. Clearing after the write sends each request once.
    for (auto& proxy : levelProxies) {
        const uint8_t request = proxy->hasResetRequest() ? 1 : 0;
        writer.writeBytes(&request, 1);
        proxy->clearResetRequest();
    }
}

// The index must be valid; both callers make sure of that. A channel the owner does not have is
// passed on as a null source.
void PluginDisplayCopies::rebuildCombinedLevelSource(int32_t i)
{
    auto& slot = combinedLevelSources[static_cast<size_t>(i)];
    const int32_t channelCount = owner.getChannelCount();
    LevelSource* first = channelCount >= 1 ? getChannelLevelProxy(i, 0) : nullptr;
    LevelSource* second = channelCount >= 2 ? getChannelLevelProxy(i, 1) : nullptr;
    CombinedLevelSource combined(CombinedLevelSource::kLouder, first, second);
    if (slot)
        *slot = combined; // re-pointed in place: holders of the pointer keep it
    else
        slot = std::make_unique<CombinedLevelSource>(combined);
}

CombinedLevelSource* PluginDisplayCopies::getCombinedLevelSource(int32_t source)
{
    if (source < 0 || source >= static_cast<int32_t>(combinedLevelSources.size()))
        return nullptr;
    // Building on demand picks up the channel count of that moment, which is why repointing can
    // skip slots that are still empty.
    if (!combinedLevelSources[static_cast<size_t>(source)])
        rebuildCombinedLevelSource(source);
    return combinedLevelSources[static_cast<size_t>(source)].get();
}

void PluginDisplayCopies::repointCombinedLevelSources()
{
    for (size_t i = 0; i < combinedLevelSources.size(); ++i) {
        if (combinedLevelSources[i])
            rebuildCombinedLevelSource(static_cast<int32_t>(i));
    }
}

// ---------------------------------------------------------------------------------------------
// The model's display-data operations

void GenericPlugin::readDisplayData(BinaryDataReader& reader) { displayCopies.read(reader); }

void GenericPlugin::applyDisplayData(BinaryDataReader& reader)
{
    // The count is raised before the listener is loaded and lowered after the lock is released, so
    // it is nonzero for as long as the loaded pointer is in use here.
    notificationCount.fetch_add(1);
    Listener* l = listener.load();
    {
        ScopedLock guard(l ? l->getUserInterfaceLock() : nullptr);
        readDisplayData(reader);
    }
    notificationCount.fetch_sub(1);
}

void GenericPlugin::writeLevelResetRequests(BinaryDataWriter& writer) { displayCopies.writeLevelResetRequests(writer); }

CombinedLevelSource* GenericPlugin::getCombinedLevelSource(int32_t source)
{
    return displayCopies.getCombinedLevelSource(source);
}

void GenericPlugin::setChannelCount(int32_t count)
{
    if (count == channelCount)
        return;
    // The new count is stored first because the rebuild reads it back through the owner. The
    // listener is told last, when the combined views already point at the right proxies.
    channelCount = count;
    displayCopies.repointCombinedLevelSources();
    notifyListener(kDisplayLayoutChanged, 0);
}

} // namespace framework
