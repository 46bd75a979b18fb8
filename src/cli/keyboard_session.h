#pragma once

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

namespace kelo::cli {

// The keyboard a command works on: the first product keyboard found, or the
// one at the path named by "--device PATH" (taken out of `args`). Opening
// loads it completely. Throws kelo::Error when there is none, or when it
// cannot be opened or speaks an unsupported protocol version.
class KeyboardSession {
public:
    explicit KeyboardSession(QStringList& args);

    Keyboard& keyboard() { return *entry_->keyboard(); }
    KeloKeyboard& entry() { return *entry_; }

private:
    std::shared_ptr<KeloKeyboard> entry_;
};

// The console's side of an unlock: prints which keys to hold as (row,col),
// then the keyboard's counter each time it falls, and returns once the
// keyboard reports itself unlocked.
class ConsoleUnlockForm : public PollingUnlockForm {
public:
    explicit ConsoleUnlockForm(QTextStream& out, int poll_interval_ms = UNLOCK_POLL_INTERVAL_MS);

protected:
    void on_started(UnlockSession& session) override;
    void on_progress(UnlockSession& session) override;

private:
    QTextStream& out_;
    int last_counter_ = -1;
};

} // namespace kelo::cli
