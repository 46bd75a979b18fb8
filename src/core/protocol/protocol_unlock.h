#pragma once

#include "core/protocol/keyboard_link.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace kelo {

// Number of (row, col) pairs an unlock status reply can name.
inline constexpr int UNLOCK_KEY_SLOTS = 15;

// The exchange that proves a person is at the keyboard before sensitive
// commands: the keyboard names keys to hold and counts down while they are
// held. A keyboard without the extension (kelo_protocol below 0) counts as
// always unlocked and is never asked. Callers do not use these directly to
// guard a write: they call Unlocker::unlock(keyboard) (unlocker.h), or a
// group KeyboardLink::unlock().
class ProtocolUnlock {
public:
    explicit ProtocolUnlock(KeyboardLink& link) : link_(link) {}

    // 1 when the keyboard is unlocked, anything else when it is locked.
    int get_unlock_status(int retries = PROTOCOL_RETRIES);
    // Non-zero while an unlock is in progress.
    int get_unlock_in_progress();
    // The keys to hold, in order; a pair with a row or column of 255 names
    // no key and is left out.
    std::vector<std::pair<int, int>> get_unlock_keys();
    void unlock_start();
    // The whole poll reply: byte 0 is 1 once unlocked, byte 2 the counter of
    // the hold that remains. Empty without the extension.
    QByteArray unlock_poll();
    void lock();

private:
    QByteArray unlock_status_reply(int retries);

    KeyboardLink& link_;
};

} // namespace kelo
