#pragma once

#include <QString>

namespace kelo {

class TabbedKeycodes;

// What an editor tab needs from the window around it, so that an editor can
// be written, and tested, without the main window: the window's counted
// lock, the shared keycode tray and an error box.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    // Counted lock of the window: while any lock is open, device-list
    // updates stop and the tabs and device selector are disabled. Prefer
    // ScopedUiLock, which cannot forget the unlock when an error leaves.
    virtual void lock_ui() = 0;
    virtual void unlock_ui() = 0;

    // The keycode tray shared by every tab; null while the window has none.
    virtual TabbedKeycodes* keycode_tray() const = 0;

    // Tells the user about an error in a modal box over the window.
    virtual void show_error(const QString& text) = 0;

    // A loud, hard refresh of the device list: every device is looked at
    // again and the selected one reopened (after the device changed under
    // the window, as a firmware update does).
    virtual void refresh_devices() = 0;
};

// Holds one lock of the host's window from construction until destruction
// (or unlock()).
//
//     ScopedUiLock lock(host());
//     restore_layout(*keyboard(), data); // the window stays locked even if this throws
class ScopedUiLock {
public:
    explicit ScopedUiLock(EditorHost& host) : host_(&host) { host.lock_ui(); }
    ~ScopedUiLock() { unlock(); }

    ScopedUiLock(ScopedUiLock&& other) noexcept : host_(other.host_) { other.host_ = nullptr; }
    ScopedUiLock(const ScopedUiLock&) = delete;
    ScopedUiLock& operator=(const ScopedUiLock&) = delete;
    ScopedUiLock& operator=(ScopedUiLock&&) = delete;

    // Gives the lock back before the end of the scope; later calls do nothing.
    void unlock()
    {
        if (host_) {
            EditorHost* host = host_;
            host_ = nullptr;
            host->unlock_ui();
        }
    }

private:
    EditorHost* host_;
};

} // namespace kelo
