#pragma once

#include "cli/command.h"
#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

namespace kelo::cli {

// The options every keyboard command takes, for its usage line.
#define KELO_KEYBOARD_OPTIONS "[--device PATH] [--via-definitions FILE] [--sideload FILE]"

// The command's own options and those every keyboard command takes.
CommandOptions with_keyboard_options(CommandOptions own = {});

// The keyboard a command works on: the first keyboard found, or the one at
// the path named by "--device PATH". Keyboards are found as the window's
// refresh finds them: product keyboards, keyboards of a VIA definition
// collection ("--via-definitions FILE", by default the collection the window
// cached) and the keyboard a hand-loaded VIA definition names ("--sideload
// FILE"); each opens with the definition the window would give it.
// Opening loads the keyboard completely.
// Throws kelo::Error when there is none, when a file cannot be used (naming
// the option and the file), or when the keyboard cannot be opened or speaks
// an unsupported protocol version. The keyboard is found and opened when it
// is first asked for, so that a command can check the rest of its arguments
// before it touches any keyboard.
class KeyboardSession {
public:
    explicit KeyboardSession(const CommandArguments& args);

    Keyboard& keyboard() { return *entry().keyboard(); }
    KeloKeyboard& entry();

private:
    void open();

    QString path_;
    QString collection_;
    QString sideload_;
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
