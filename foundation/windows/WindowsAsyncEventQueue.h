// Asynchronous event queue over a hidden window: events posted from any thread are
// delivered by the window procedure on the thread that created the queue, in order,
// while that thread pumps messages. Build the queue on the thread that is to receive.
#pragma once
#include "foundation/AsyncEventQueue.h"
#include <windows.h>

class WindowsAsyncEventQueue : public AsyncEventQueue {
public:
    static constexpr const wchar_t* kWindowClass = L"VT_QueueWindow";

    WindowsAsyncEventQueue();
    ~WindowsAsyncEventQueue() override;

    // false when the queue has no window or Windows refused the message; a queue
    // without a window never posts (a null window would make the message a thread
    // message for whichever thread called). [any]
    bool post(int32_t code, int64_t data) override;

    HWND getWindow() const { return window; }

    // Live queues in the process; the window class is registered while it is above 0.
    static int getLiveCount();

protected:
    HWND window = nullptr;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE module;
};
