/*
 * Drives a plug-in through create, connect, start, process, stop and close; each step relies on
 * the earlier ones having succeeded. Audio and parameter changes go through process(), which also
 * passes the processor's output changes on to the controller. Messages between the halves take a
 * separate path, chosen in connect(): straight across, through two worker threads, or through two
 * recorders. Parameter changes wait in one queue until a block takes them. close() undoes it all
 * and leaves nothing to undo, so the destructor may call it again.
 */
#include "testhost/Vst3Session.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

//------------------------------------------------------------------------ ThreadedConnection

ThreadedConnection::ThreadedConnection(IConnectionPoint* target) : target(target), worker([this] { run(); }) {}

// Destroying a joinable std::thread terminates the program, so the worker is joined here even if
// stop() was not called before.
ThreadedConnection::~ThreadedConnection()
{
    stop();
}

// The target was fixed by the constructor, so the peer passed here is ignored.
tresult PLUGIN_API ThreadedConnection::connect(IConnectionPoint*)
{
    return kResultOk;
}

tresult PLUGIN_API ThreadedConnection::disconnect(IConnectionPoint*)
{
    return kResultOk;
}

// Runs on the sender's thread and returns before delivery: kResultOk means queued, not that the
// target accepted the message.
tresult PLUGIN_API ThreadedConnection::notify(IMessage* message)
{
    if (message == nullptr) return kInvalidArgument;
    // The queue needs its own reference, as the sender may release the message once this returns.
    // run() gives it back after delivery.
    message->addRef();
    {
        std::lock_guard<std::mutex> guard(lock);
        // Tested under the lock that also guards the worker's exit, so no message can enter the
        // queue after the worker has left.
        if (stopping) {
            message->release();
            return kResultFalse;
        }
        queue.push_back(message);
    }
    wake.notify_one();
    return kResultOk;
}

tresult PLUGIN_API ThreadedConnection::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IConnectionPoint>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

void ThreadedConnection::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !queue.empty(); });
        // The loop ends only on an empty queue: with three messages waiting when stop() is called,
        // all three are still delivered.
        if (queue.empty()) {
            if (stopping) break;
            continue;
        }
        IMessage* message = queue.front();
        queue.pop_front();
        // The queue may now be empty although the message has not arrived yet; busy tells flush()
        // to keep waiting.
        busy = true;
        // The target may send from inside notify(). With the mutex held, a message back through
        // this same proxy would deadlock.
        guard.unlock();
        if (target) target->notify(message);
        message->release();
        guard.lock();
        busy = false;
        ++delivered;
        if (queue.empty()) idle.notify_all();
    }
    idle.notify_all();
}

// Must not be called from the worker, which would then wait for its own delivery to end.
void ThreadedConnection::flush()
{
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [this] { return (queue.empty() && !busy) || !worker.joinable(); });
}

// Joins before dropping the target, because the worker uses it without the lock. A second call
// finds no joinable thread and has no further effect.
void ThreadedConnection::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    target.reset();
}

//------------------------------------------------------------------------ RecordingConnection

tresult PLUGIN_API RecordingConnection::notify(IMessage* message)
{
    if (message == nullptr) return kInvalidArgument;
    SeenMessage seenMessage;
    if (const char* id = message->getMessageID()) seenMessage.id = id;
    if (IAttributeList* a = message->getAttributes()) {
        int64 v = 0;
        const void* data = nullptr;
        uint32 size = 0;
        // Tried as an integer first, then as binary. If neither fits, isInt stays false and bytes
        // empty, and just the identifier is recorded.
        if (a->getInt("VT_Attr_Data", v) == kResultOk) {
            seenMessage.isInt = true;
            seenMessage.number = v;
        } else if (a->getBinary("VT_Attr_Data", data, size) == kResultOk && data != nullptr) {
            seenMessage.bytes.assign(static_cast<const char*>(data), size);
        }
    }
    {
        // The lock covers the append alone, so an answer coming back through this recorder cannot
        // deadlock. Recording before forwarding also puts a message ahead of those it sets off.
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(seenMessage);
    }
    return target ? target->notify(message) : kResultFalse;
}

tresult PLUGIN_API RecordingConnection::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IConnectionPoint>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ Session

Session::Session(IPluginFactory* f) : factory(f, false), hostApp(new HostApplication), componentHandler(new HostComponentHandler)
{
}

// The halves hold the handler and the host context until they are closed, so close() comes before
// the releases.
Session::~Session()
{
    close();
    componentHandler->release();
    hostApp->release();
}

// Entries the factory fails to report are skipped, so an index here may differ from the factory's
// own.
std::vector<PClassInfo2> Session::listClasses() const
{
    std::vector<PClassInfo2> out;
    if (!factory) return out;
    IPtr<IPluginFactory2> f2 = queryInterfaceOf<IPluginFactory2>(factory.get());
    const int32 n = factory->countClasses();
    for (int32 i = 0; i < n; ++i) {
        PClassInfo2 info {};
        if (f2) {
            if (f2->getClassInfo2(i, &info) != kResultOk) continue;
        } else {
            PClassInfo basic {};
            if (factory->getClassInfo(i, &basic) != kResultOk) continue;
            // A factory without version-2 records supplies these three fields; the others stay
            // zero.
            std::memcpy(info.cid, basic.cid, sizeof(TUID));
            std::memcpy(info.category, basic.category, sizeof(basic.category));
            std::memcpy(info.name, basic.name, sizeof(basic.name));
        }
        out.push_back(info);
    }
    return out;
}

// A failure part way leaves what was created so far in the members, for close() to release.
bool Session::create()
{
    if (!factory) return false;
    for (const PClassInfo2& info : listClasses()) {
        // The first audio class decides: if it cannot be created, later ones are not tried.
        if (std::strcmp(info.category, "Audio Module Class") != 0) continue;
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk || obj == nullptr) return false;
        // Passing false adopts the reference createInstance() already counted, without adding
        // another.
        componentPtr = IPtr<IComponent>(static_cast<IComponent*>(obj), false);
        break;
    }
    if (!componentPtr) return false;
    if (componentPtr->initialize(hostApp->unknownCast()) != kResultOk) return false;
    processorPtr = queryInterfaceOf<IAudioProcessor>(componentPtr.get());
    TUID controllerId {};
    // The controller must be a class of its own; a component that names none makes create() fail.
    if (componentPtr->getControllerClassId(controllerId) != kResultOk) return false;
    void* obj = nullptr;
    if (factory->createInstance(controllerId, IEditController::iid, &obj) != kResultOk || obj == nullptr) return false;
    controllerPtr = IPtr<IEditController>(static_cast<IEditController*>(obj), false);
    if (controllerPtr->initialize(hostApp->unknownCast()) != kResultOk) return false;
    controllerPtr->setComponentHandler(componentHandler);
    componentPoint = queryInterfaceOf<IConnectionPoint>(componentPtr.get());
    controllerPoint = queryInterfaceOf<IConnectionPoint>(controllerPtr.get());
    return processorPtr && componentPoint && controllerPoint;
}

bool Session::connect(Link how)
{
    if (!componentPoint || !controllerPoint || link != Link::None) return false;
    // Set before connecting, so that close() also disconnects after a half-finished attempt. It
    // also blocks a second connect() until close() resets it.
    link = how;
    if (how == Link::Direct) {
        // The processor first, so that it can answer the controller's connection messages.
        return componentPoint->connect(controllerPoint.get()) == kResultOk &&
               controllerPoint->connect(componentPoint.get()) == kResultOk;
    }
    if (how == Link::Threaded) {
        // Each proxy is named after the half it delivers to, so the component gets the one leading
        // to the controller. Both exist before the first connect call, since that call may already
        // send.
        threadToController = new ThreadedConnection(controllerPoint.get());
        threadToProcessor = new ThreadedConnection(componentPoint.get());
        return componentPoint->connect(threadToController) == kResultOk &&
               controllerPoint->connect(threadToProcessor) == kResultOk;
    }
    if (how == Link::Recorded) {
        recordToController = new RecordingConnection(controllerPoint.get());
        recordToProcessor = new RecordingConnection(componentPoint.get());
        return componentPoint->connect(recordToController) == kResultOk &&
               controllerPoint->connect(recordToProcessor) == kResultOk;
    }
    return false;
}

void Session::flushMessages()
{
    // Answers may cross back and forth; flush until both directions are quiet.
    for (int i = 0; i < 4; ++i) {
        // The order lets one pass carry a question to the processor and its answer to the
        // controller. A reply to that answer waits for the next pass, so four passes cover a chain
        // of eight messages sent from within notify().
        if (threadToProcessor) threadToProcessor->flush();
        if (threadToController) threadToController->flush();
    }
}

bool Session::start(double sampleRate, int32 maxBlock, int32 channels, int32 processMode)
{
    if (!processorPtr) return false;
    // Any channel count other than 1 means stereo.
    const SpeakerArrangement arr = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    SpeakerArrangement in[2] = {arr, arr};
    SpeakerArrangement out[1] = {arr};
    const int32 inputs = componentPtr->getBusCount(kAudio, kInput);
    const int32 requested = std::min<int32>(inputs, 2);
    if (processorPtr->setBusArrangements(in, requested, out, 1) != kResultOk) return false;
    // An accepted arrangement reads back as requested, as validators check.
    for (int32 i = 0; i < requested + 1; ++i) {
        SpeakerArrangement now = 0;
        // With two inputs the rounds check input 0, input 1 and output 0; with no input, just
        // output 0.
        const BusDirection dir = i < requested ? kInput : kOutput;
        if (processorPtr->getBusArrangement(dir, i < requested ? i : 0, now) != kResultOk || now != arr) return false;
    }
    // Only the first input is switched on, matching process(), which supplies at most one input
    // bus.
    for (int32 i = 0; i < inputs; ++i) componentPtr->activateBus(kAudio, kInput, i, i == 0);
    componentPtr->activateBus(kAudio, kOutput, 0, true);
    // VST 3 expects the setup while the component is inactive, so setActive() follows it and
    // setProcessing() comes last.
    ProcessSetup setup {processMode, kSample32, maxBlock, sampleRate};
    if (processorPtr->setupProcessing(setup) != kResultOk) return false;
    if (componentPtr->setActive(true) != kResultOk) return false;
    processing = processorPtr->setProcessing(true) == kResultOk;
    // Delivers messages sent during activation before the caller goes on. Without worker proxies
    // it does nothing.
    flushMessages();
    return processing;
}

// Undoes start() in reverse order. It does nothing unless processing is on, so close() can call it
// at any time.
void Session::stop()
{
    if (!processorPtr || !processing) return;
    processorPtr->setProcessing(false);
    componentPtr->setActive(false);
    processing = false;
}

void Session::close()
{
    stop();
    if (link != Link::None && componentPoint && controllerPoint) {
        if (link == Link::Direct) {
            componentPoint->disconnect(controllerPoint.get());
            controllerPoint->disconnect(componentPoint.get());
        } else if (link == Link::Threaded) {
            // Queued messages are delivered while both halves are still connected and initialized.
            flushMessages();
            componentPoint->disconnect(threadToController);
            controllerPoint->disconnect(threadToProcessor);
        } else {
            componentPoint->disconnect(recordToController);
            controllerPoint->disconnect(recordToProcessor);
        }
    }
    // The double pointer lets the loop clear the member itself. stop() is needed besides
    // release(), because a half that still held a reference would otherwise keep the thread
    // running.
    for (ThreadedConnection** t : {&threadToController, &threadToProcessor})
        if (*t) {
            (*t)->stop();
            (*t)->release();
            *t = nullptr;
        }
    // drop() frees the target even if a half still holds the recorder. Read the recorded messages
    // before closing, as toController() and toProcessor() return null afterwards.
    for (RecordingConnection** r : {&recordToController, &recordToProcessor})
        if (*r) {
            (*r)->drop();
            (*r)->release();
            *r = nullptr;
        }
    link = Link::None;
    componentPoint.reset();
    controllerPoint.reset();
    if (controllerPtr) {
        // The handler is withdrawn while the controller is still initialized, so terminate() has
        // to come second.
        controllerPtr->setComponentHandler(nullptr);
        controllerPtr->terminate();
    }
    if (componentPtr) componentPtr->terminate();
    processorPtr.reset();
    controllerPtr.reset();
    componentPtr.reset();
}

// Needs a successful create() and start(), with numSamples no larger than the maxBlock given
// there.
tresult Session::process(const std::vector<float*>& inputs, const std::vector<float*>& outputs, int32 numSamples,
                         ParameterChanges* changes, EventList* events, ProcessContext* context)
{
    std::vector<float*> in = inputs;
    std::vector<float*> out = outputs;
    AudioBusBuffers inBus;
    inBus.numChannels = static_cast<int32>(in.size());
    inBus.channelBuffers32 = in.empty() ? nullptr : in.data();
    AudioBusBuffers outBus;
    outBus.numChannels = static_cast<int32>(out.size());
    outBus.channelBuffers32 = out.empty() ? nullptr : out.data();
    ProcessData data;
    data.numSamples = numSamples;
    // An empty vector means no bus at all, not a bus with zero channels.
    data.numInputs = in.empty() ? 0 : 1;
    data.inputs = in.empty() ? nullptr : &inBus;
    data.numOutputs = out.empty() ? 0 : 1;
    data.outputs = out.empty() ? nullptr : &outBus;
    // Without changes from the caller the block takes the pending ones, which are then cleared.
    // Otherwise the pending ones wait for a later block.
    data.inputParameterChanges = changes ? changes : &pending;
    // Cleared before the call rather than after it, so outputChanges() stays readable until the
    // next block.
    outChanges.clearQueues();
    data.outputParameterChanges = &outChanges;
    data.inputEvents = events;
    data.processContext = context;
    const tresult result = processorPtr->process(data);
    if (!changes) pending.clearQueues();
    // The host hands the processor's output changes to the controller.
    for (int32 i = 0; i < outChanges.getParameterCount(); ++i) {
        // Only the last point counts: 0.2 at offset 0 and 0.8 at offset 63 set the controller to
        // 0.8.
        IParamValueQueue* q = outChanges.getParameterData(i);
        int32 offset = 0;
        ParamValue v = 0.0;
        if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
            controllerPtr->setParamNormalized(q->getParameterId(), v);
    }
    return result;
}

void Session::render(const std::vector<float>& inLeft, const std::vector<float>& inRight, std::vector<float>& outLeft,
                     std::vector<float>& outRight, int32 blockSize, ParameterChanges* firstChanges)
{
    // The shorter input sets the length. blockSize must be above zero, or the loop would not
    // advance.
    const size_t n = std::min(inLeft.size(), inRight.size());
    outLeft.assign(n, 0.0f);
    outRight.assign(n, 0.0f);
    std::vector<float> l(static_cast<size_t>(blockSize)), r(static_cast<size_t>(blockSize));
    for (size_t at = 0; at < n; at += static_cast<size_t>(blockSize)) {
        // With 1000 samples and a blockSize of 512, the blocks are 512 and 488 long.
        const int32 len = static_cast<int32>(std::min<size_t>(static_cast<size_t>(blockSize), n - at));
        std::copy(inLeft.begin() + at, inLeft.begin() + at + len, l.begin());
        std::copy(inRight.begin() + at, inRight.begin() + at + len, r.begin());
        // Processing is in place: l and r serve as input and output. Later blocks pass null and so
        // pick up pending changes.
        process({l.data(), r.data()}, {l.data(), r.data()}, len, at == 0 ? firstChanges : nullptr);
        std::copy(l.begin(), l.begin() + len, outLeft.begin() + at);
        std::copy(r.begin(), r.begin() + len, outRight.begin() + at);
    }
}

// The controller changes at once, the processor at the next process() call that brings no changes
// of its own.
void Session::setParameter(ParamID id, ParamValue normalized)
{
    if (controllerPtr) controllerPtr->setParamNormalized(id, normalized);
    int32 index = 0;
    if (IParamValueQueue* q = pending.addParameterData(id, index)) q->addPoint(0, normalized, index);
}

// The result is empty when there is no component or getState() fails.
std::vector<char> Session::saveState()
{
    std::vector<char> out;
    auto* stream = new MemoryStream;
    if (componentPtr && componentPtr->getState(stream) == kResultOk)
        out.assign(stream->getData(), stream->getData() + stream->getSize());
    stream->release();
    return out;
}

// Leaves the controller as it was; give loadControllerState() the same bytes to keep the halves in
// step.
tresult Session::loadComponentState(const std::vector<char>& bytes)
{
    auto* stream = new MemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    const tresult result = componentPtr ? componentPtr->setState(stream) : kResultFalse;
    stream->release();
    return result;
}

tresult Session::loadControllerState(const std::vector<char>& bytes)
{
    auto* stream = new MemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    const tresult result = controllerPtr ? controllerPtr->setComponentState(stream) : kResultFalse;
    stream->release();
    return result;
}

}  // namespace vst3host
