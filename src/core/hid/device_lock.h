#pragma once

#include "core/util/error.h"

#include <QByteArray>
#include <QString>

namespace kelo {

class HidHandle;

// Every program of the project (window, kelo-cli, tests) that talks to a
// device holds this lock for each exchange or short batch of exchanges, so
// that two programs never interleave their requests: hidraw hands every
// reply to every open handle, and the extension's replies echo nothing that
// tells whose request they answer.
//
// It is an advisory lock (flock) on one lock file per HID path in the user's
// runtime folder (XDG_RUNTIME_DIR, else a private folder in the temporary
// folder). The holder writes its program name and process id into the file,
// so that a program that waits in vain can say who holds the keyboard.
// Within a process the lock is per thread and re-entrant: a batch holds it
// and the exchanges inside take it again for free; another thread of the
// same process waits as another program does.
class DeviceLock {
public:
    // Waits at most device_lock_wait_ms() for the lock on `hid_path`; an
    // empty path locks nothing (devices that no other program can reach).
    // Throws DeviceBusyError when the wait runs out.
    explicit DeviceLock(const QByteArray& hid_path);
    // The lock of the path `handle` was opened on (HidHandle::lock_path);
    // nothing for a null handle.
    explicit DeviceLock(const HidHandle* handle);
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    QByteArray path_;
};

// Thrown when another program (or thread) held the device for the whole
// wait: "the keyboard is in use by <program> (process <pid>); try again when
// it is done" (or "by another program" when the lock file names none).
class DeviceBusyError : public Error {
public:
    using Error::Error;
};

// How long a program waits for a device another holds. Process-wide; tests
// shorten it.
int device_lock_wait_ms();
void set_device_lock_wait_ms(int ms);

// The lock file of `hid_path` (its folder is made when the lock is first
// taken).
QString device_lock_file(const QByteArray& hid_path);

} // namespace kelo
