#include "foundation/windows/WindowsAsyncEventQueue.h"
#include "foundation/windows/PluginModule.h"

namespace {

// Hosts may create and delete instances on several threads at once, so the count and
// the class registration change together under one lock (statically initialised).
SRWLOCK registrationLock = SRWLOCK_INIT;
int liveQueues = 0;

}  // namespace

AsyncEventQueue* AsyncEventQueue::create() { return new WindowsAsyncEventQueue; }

int WindowsAsyncEventQueue::getLiveCount() {
    AcquireSRWLockShared(&registrationLock);
    const int n = liveQueues;
    ReleaseSRWLockShared(&registrationLock);
    return n;
}

WindowsAsyncEventQueue::WindowsAsyncEventQueue() : module(getPluginModule()) {
    AcquireSRWLockExclusive(&registrationLock);
    if (++liveQueues == 1) {
        WNDCLASSW windowClass = {};
        windowClass.style = 0;
        windowClass.lpfnWndProc = &WindowsAsyncEventQueue::windowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
    }
    ReleaseSRWLockExclusive(&registrationLock);

    window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WindowsAsyncEventQueue::~WindowsAsyncEventQueue() {
    if (window) {
        // Events still on their way must not reach this object once it is gone.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Only the creating thread can destroy the window; from another thread it is
        // asked to (without waiting for it), and it closes the window when it pumps.
        // Until then the window runs the system's default procedure, not this library's code,
        // which the host may unload before that thread pumps again.
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
            DestroyWindow(window);
        } else {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        window = nullptr;
    }
    AcquireSRWLockExclusive(&registrationLock);
    if (liveQueues-- == 1) UnregisterClassW(kWindowClass, module);
    ReleaseSRWLockExclusive(&registrationLock);
}

bool WindowsAsyncEventQueue::post(int32_t eventCode, int64_t eventData) {
    if (!window) return false;
    return PostMessageW(window, WM_APP, WPARAM(uint32_t(eventCode)), LPARAM(eventData)) != 0;
}

LRESULT CALLBACK WindowsAsyncEventQueue::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        if (auto* queue = reinterpret_cast<WindowsAsyncEventQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            queue->code = int32_t(uint32_t(wParam));
            queue->data = int64_t(lParam);
            queue->event.notify(reinterpret_cast<NotifyEvent::Argument>(queue));
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
