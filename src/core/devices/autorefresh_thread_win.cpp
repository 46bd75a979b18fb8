/*
 * Refreshes the device list on Windows when the system announces a device change. The thread body
 * owns a message-only window and pumps its messages about every 10 ms, while the window procedure
 * counts arrivals and removals. After each round of 100 waits the body checks the count and
 * refreshes if it is above zero. Window, counter and pump must stay on one thread, because Windows
 * delivers a window's messages to the thread that created it.
 */
#include "core/devices/autorefresh_thread_win.h"

#if defined(Q_OS_WIN)

#include "core/util/error.h"

// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>
// clang-format on

namespace kelo {

namespace {

// Arrivals and removals seen since the last refresh. Only the refresh thread
// runs the window procedure, so the counter lives with that thread.
thread_local int change_count = 0;

LRESULT CALLBACK device_change_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DEVICECHANGE && (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE)) {
        ++change_count;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// GUID_DEVINTERFACE_USB_DEVICE
constexpr GUID USB_DEVICE_INTERFACE = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

struct NotificationWindow {
    HWND window = nullptr;
    HDEVNOTIFY notification = nullptr;

    NotificationWindow()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = device_change_proc;
        window_class.hInstance = instance;
        window_class.lpszClassName = L"KELO_DEVICE_DETECTION";
        // The destructor leaves the class registered, so a later window in the same process finds
        // it already there, which is no failure.
        if (!RegisterClassW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw OsError("cannot register the device notification window class");
        }
        window = CreateWindowExW(0, window_class.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                 nullptr);
        if (!window) {
            throw OsError("cannot create the device notification window");
        }
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = USB_DEVICE_INTERFACE;
        notification = RegisterDeviceNotificationW(window, &filter,
                                                   DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    }

    ~NotificationWindow()
    {
        // The notifications are addressed to the window, so they end before it is destroyed. The
        // handle is null when registration failed.
        if (notification) {
            UnregisterDeviceNotification(notification);
        }
        DestroyWindow(window);
    }

    NotificationWindow(const NotificationWindow&) = delete;
    NotificationWindow& operator=(const NotificationWindow&) = delete;
};

void dispatch_waiting_messages()
{
    MSG message;
    // A null window selects the messages of the whole thread, and the call returns at once when
    // none is left.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

void AutorefreshThreadWin::body()
{
    const NotificationWindow notifications;
    while (!stop_requested()) {
        for (int i = 0; i < 100; ++i) {
            dispatch_waiting_messages();
            // This wait is both the pump's pause and the way out: a stop request leaves without a
            // last refresh.
            if (wait_for_stop(std::chrono::milliseconds(10))) {
                return;
            }
        }
        // A burst of notifications for one device (several interfaces)
        // counts as one change.
        if (change_count > 0) {
            // Reset before the refresh, so that a change counted from here on starts another one.
            change_count = 0;
            update(true, false);
        }
    }
}

} // namespace kelo

#endif
