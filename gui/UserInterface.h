// The window's service object: factory of platform objects, registry of every component, the
// door through which other threads hand work to the UI thread, the help-hint timer and the
// listeners (the plug-in window). A platform derives from it and creates the root control.
#pragma once
#include "foundation/LockFreeQueue.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gui {

class Bitmap;
class Component;
class OpenSaveDialog;
class PopupMenu;
class RootControl;
class SelectFolderDialog;
class Text;
class TextEditor;
class Timer;

class UserInterface {
public:
    // One item of the two event queues.
    struct Item {
        std::int32_t code;
        std::int32_t data;
    };
    using ItemQueue = LockFreeQueue<Item>;

    // The item that tells the drain that posted messages are waiting.
    static constexpr std::int32_t kPostedMessagesMarker = static_cast<std::int32_t>(0xFFFF0000u);
    // Ends a drain: data is the drain's serial number.
    static constexpr std::int32_t kDrainEndMarker = static_cast<std::int32_t>(0xFFFF0001u);
    // The parameters-changed notice, which travels in the parameter queue.
    static constexpr std::int32_t kParameterNotice = -1025;
    static constexpr std::uint32_t kInitialQueueNodes = 4096;
    static constexpr int kHintDelayMs = 1500;

    class Listener {
    public:
        // An item of either queue: on the UI thread, or for the parameter queue on the render
        // thread under the GUI lock.
        virtual void onInterfaceEvent(std::int32_t code, std::int32_t data) = 0;
        // A hint to show, or "" to hide it. [ui]
        virtual void onHintText(const std::string& text) = 0;

    protected:
        ~Listener() = default;
    };

    // The queues and listeners, shared by the interface and any drain still running; the last
    // user frees them.
    struct EventQueues {
        ItemQueue eventQueue{kInitialQueueNodes};
        std::vector<Listener*> listeners;
        ItemQueue parameterQueue{kInitialQueueNodes};
        std::atomic<std::int32_t> useCount{1};
        UserInterface* ui = nullptr;
        std::atomic<std::int32_t> drainSerial{0};
    };

    // Records the calling thread as the UI thread.
    UserInterface();
    // Deletes every registered component still alive, in registry order.
    virtual ~UserInterface();
    UserInterface(const UserInterface&) = delete;
    UserInterface& operator=(const UserInterface&) = delete;

    // The window is drawn with OpenGL (frame-synced timers tick once per frame).
    Property<bool> accelerated{nullptr, false};

    // Factory of platform objects; the caller owns what it gets.
    virtual Bitmap* createBitmap() = 0;
    virtual OpenSaveDialog* createOpenDialog() = 0;
    virtual PopupMenu* createPopupMenu() = 0;
    virtual OpenSaveDialog* createSaveDialog() = 0;
    virtual SelectFolderDialog* createSelectFolderDialog() = 0;
    virtual Text* createText() = 0;
    virtual TextEditor* createTextEditor() = 0;
    virtual Timer* createTimer() = 0;
    virtual int getDoubleClickHeight() = 0;
    virtual int getDoubleClickTime() = 0;
    virtual RootControl* getRootControl() = 0;
    // Modal; true when the second button was chosen.
    virtual bool showMessageBox(const std::string& text, int buttons) = 0;
    // "Ctrl" for 4, "Shift" for 1, "Alt" for 2, "" for any other bit.
    virtual void getModifierName(std::string& out, std::uint32_t bit);

    // The names of the set modifier bits (Ctrl, Shift, Alt, in that order) joined by "+".
    void getModifierNames(std::string& out, std::uint32_t mask);

    // ---- threads and queues

    bool isUiThread() const { return std::this_thread::get_id() == uiThreadId; }
    // Delivers handleMessage(code, data) to the component later on the UI thread. [any]
    void postMessage(Component* component, std::int32_t code, std::int32_t data);
    // Queues a notice for the listeners: the parameters-changed notice into the parameter
    // queue, every other code into the event queue. False when the queue is full. [any]
    bool pushEvent(std::int32_t code, std::int32_t data);
    ItemQueue& getEventQueue() { return queues->eventQueue; }
    ItemQueue& getParameterQueue() { return queues->parameterQueue; }
    // Pops items until the queue is empty, or for the parameter queue only those queued before
    // the drain began (later ones wait for the next drain, so a host automating from other
    // threads cannot hold it forever): the marker runs the posted messages, every other item
    // goes to the listeners, the one registered last first. Stops when the interface is
    // destroyed meanwhile (the queues outlive it until the drain ends). [ui, or render for the
    // parameter queue]
    void drainQueue(ItemQueue& queue);
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    std::size_t getPostedMessageCount() const;

    // ---- components

    void registerComponent(Component* component);
    // Drops the messages still posted to the component and forgets it.
    void unregisterComponent(Component* component);
    bool isDestroying() const { return destroying; }
    std::size_t getComponentCount() const;

    // ---- hints

    // A non-empty text is shown after the pointer has rested for the hint delay (restarted by
    // every new text); an empty one hides a shown hint.
    void setHintText(const std::string& text);
    // Hides the hint (only while hints are enabled).
    void clearHintText();
    bool getHintsEnabled() const { return hintsEnabled; }
    void setHintsEnabled(bool enabled) { hintsEnabled = enabled; }
    const std::string& getHintText() const { return hintText; }

    // ---- timers of an accelerated window

    // True when the interface ticks the timer once per frame (then it is kept until removed).
    bool deferTimer(Timer* timer);
    void removeFrameTimer(Timer* timer);
    // Fires every frame timer; before each frame.
    void runFrameTimers();

    // ---- background

    // The window background, created on first use (may be empty).
    Bitmap* getBackgroundBitmap();
    // Decodes the image (throws EBitmap) and makes it the background at the root's size.
    void setBackgroundImage(std::istream& image);
    // Makes image the background: at the root's size, a narrower or lower image widened by
    // repeating its rightmost columns and lowest rows.
    void setBackgroundImage(const Bitmap& image);

private:
    struct PostedMessage {
        Component* target;
        std::int32_t code;
        std::int32_t data;
    };

    void onHintTimer(NotifyEvent::Argument);
    void notifyHint(const std::string& text);
    // Runs the posted messages, oldest first, while the interface lives.
    static void dispatchPostedMessages(EventQueues* q);
    static void release(EventQueues* q);

    Bitmap* backgroundBitmap = nullptr;
    std::vector<Component*> components;
    std::string hintText;
    bool destroying = false;
    EventQueues* queues;
    bool hintsEnabled = true;
    Timer* hintTimer = nullptr;
    std::vector<Timer*> frameTimers;
    // Appended to from any thread, taken on the UI thread: guarded by postedLock.
    std::deque<PostedMessage> postedMessages;
    mutable std::mutex postedLock;
    std::thread::id uiThreadId;
};

} // namespace gui
