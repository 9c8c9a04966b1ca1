// A small VST 3 host: creates a plug-in's component and controller from a factory, connects them
// (directly or through proxies that deliver messages on another thread), initializes both with a
// host context, sets up buses and processing, renders blocks with parameter changes, events and a
// process context, and saves and loads the component state through memory streams.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/vst3/sdk/Vst3HostObjects.h"

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Forwards messages to a connection point on a worker thread, in order. Each message is held
// until it has been delivered.
class ThreadedConnection : public FObject, public IConnectionPoint {
public:
    explicit ThreadedConnection(IConnectionPoint* target);
    ~ThreadedConnection() override;

    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    tresult PLUGIN_API notify(IMessage* message) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    // Waits until every queued message was delivered.
    void flush();
    // Stops the worker after delivering what is queued; the target is dropped.
    void stop();
    int getDelivered() const { return delivered; }
    std::thread::id getWorkerId() const { return worker.get_id(); }

private:
    void run();

    IPtr<IConnectionPoint> target;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<IMessage*> queue;
    bool busy = false;
    bool stopping = false;
    int delivered = 0;
    std::thread worker;
};

// A copy of one message as it passed: identifier and the "VT_Attr_Data" attribute.
struct SeenMessage {
    std::string id;
    bool isInt = false;
    int64 number = 0;
    std::string bytes;
};

// Sits between the halves, records every message and passes it on.
class RecordingConnection : public FObject, public IConnectionPoint {
public:
    explicit RecordingConnection(IConnectionPoint* target) : target(target) {}
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    std::vector<SeenMessage> seen;
    std::mutex lock;
    void drop() { target.reset(); }

private:
    IPtr<IConnectionPoint> target;
};

class Session {
public:
    enum class Link { None, Direct, Threaded, Recorded };

    // Takes over the caller's reference to the factory.
    explicit Session(IPluginFactory* factory);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The classes of the factory (version-2 records).
    std::vector<PClassInfo2> listClasses() const;

    // Creates and initializes the component and its controller; false on any failure.
    bool create();
    // Connects the halves: the controller's connect sends its messages.
    bool connect(Link link);
    void flushMessages();
    // Sets up the buses (2 channels: stereo, 1: mono; false unless they read back so), the setup
    // (processMode: kRealtime, kPrefetch or kOffline), activates and starts processing.
    bool start(double sampleRate, int32 maxBlock, int32 channels = 2, int32 processMode = kRealtime);
    void stop();
    // Disconnects, terminates and releases both halves.
    void close();

    // One block of numSamples from the input channels into the output channels (stereo when
    // given two of each; null channels allowed).
    tresult process(const std::vector<float*>& inputs, const std::vector<float*>& outputs, int32 numSamples,
                    ParameterChanges* changes = nullptr, EventList* events = nullptr,
                    ProcessContext* context = nullptr);
    // Renders a whole stereo signal in blocks of blockSize; changes apply at the first block.
    void render(const std::vector<float>& inLeft, const std::vector<float>& inRight, std::vector<float>& outLeft,
                std::vector<float>& outRight, int32 blockSize, ParameterChanges* firstChanges = nullptr);

    // Sets a host parameter on both halves as a host does: the controller's value and a point at
    // offset 0 of the next block.
    void setParameter(ParamID id, ParamValue normalized);
    ParameterChanges& pendingChanges() { return pending; }

    // The component state as bytes, and loading bytes into the component and the controller.
    std::vector<char> saveState();
    tresult loadComponentState(const std::vector<char>& bytes);
    tresult loadControllerState(const std::vector<char>& bytes);

    IComponent* component() const { return componentPtr.get(); }
    IAudioProcessor* processor() const { return processorPtr.get(); }
    IEditController* controller() const { return controllerPtr.get(); }
    HostComponentHandler* handler() const { return componentHandler; }
    HostApplication* host() const { return hostApp; }
    ParameterChanges& outputChanges() { return outChanges; }
    RecordingConnection* toController() const { return recordToController; }
    RecordingConnection* toProcessor() const { return recordToProcessor; }

private:
    IPtr<IPluginFactory> factory;
    HostApplication* hostApp;
    HostComponentHandler* componentHandler;
    IPtr<IComponent> componentPtr;
    IPtr<IAudioProcessor> processorPtr;
    IPtr<IEditController> controllerPtr;
    IPtr<IConnectionPoint> componentPoint;
    IPtr<IConnectionPoint> controllerPoint;
    ThreadedConnection* threadToController = nullptr;
    ThreadedConnection* threadToProcessor = nullptr;
    RecordingConnection* recordToController = nullptr;
    RecordingConnection* recordToProcessor = nullptr;
    Link link = Link::None;
    bool processing = false;
    ParameterChanges pending;
    ParameterChanges outChanges;
};

}  // namespace vst3host
