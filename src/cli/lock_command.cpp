// kelo-cli lock and unlock: the keyboard's presence check from the console.

#include "cli/command.h"
#include "cli/keyboard_session.h"

namespace kelo::cli {

namespace {

// Shared check of lock and unlock, which take options but no other words. It names only the first
// stray word, and the callers turn false into status 2 before they ask the session for its
// keyboard.
bool no_more_arguments(const QStringList& args, const char* command, QTextStream& err)
{
    if (args.isEmpty()) {
        return true;
    }
    err << "kelo-cli " << command << ": unknown argument '" << args.front() << "'\n";
    return false;
}

int run_lock(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    KeyboardSession session(arguments);
    if (!no_more_arguments(arguments.positional(), "lock", err)) {
        return 2;
    }
    Keyboard& keyboard = session.keyboard();
    // A negative protocol number marks a keyboard without a lock. That counts as success, and
    // lock() is not called.
    if (keyboard.kelo_protocol() < 0) {
        out << "the keyboard has no lock\n";
        return 0;
    }
    keyboard.lock();
    // The state is asked for after lock() instead of being assumed, so the line printed is what
    // the keyboard reports; 1 means unlocked.
    out << (keyboard.get_unlock_status() == 1 ? "still unlocked\n" : "locked\n");
    return 0;
}

int run_unlock(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    KeyboardSession session(arguments);
    if (!no_more_arguments(arguments.positional(), "unlock", err)) {
        return 2;
    }
    // Has to be in place before unlock is called, so that the request to hold the keys appears on
    // the console.
    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    if (Unlocker::unlock(session.keyboard()) != 1) {
        err << "kelo-cli unlock: the keyboard was not unlocked\n";
        return 1;
    }
    out << "unlocked\n";
    return 0;
}

} // namespace

KELO_CLI_COMMAND(lock, "lock", KELO_KEYBOARD_OPTIONS, "locks the keyboard again", with_keyboard_options(), run_lock);
KELO_CLI_COMMAND(unlock, "unlock", KELO_KEYBOARD_OPTIONS,
                 "unlocks the keyboard: asks to hold its keys until its counter runs out", with_keyboard_options(),
                 run_unlock);

} // namespace kelo::cli
