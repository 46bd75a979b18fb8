// kelo-cli set-key: writes one keymap entry, unlocking the keyboard first
// when the keycode asks for it.

#include "cli/command.h"
#include "cli/keyboard_session.h"
#include "core/keycodes/keycode_registry.h"
#include "core/util/error.h"

namespace kelo::cli {

namespace {

int number_argument(const QString& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 255) {
        throw Error(QStringLiteral("%1 must be a number from 0 to 255, got '%2'").arg(QLatin1String(what), text));
    }
    return value;
}

int run_set_key(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    KeyboardSession session(arguments);
    if (args.size() != 4) {
        err << usage_line("set-key") << '\n';
        return 2;
    }
    const int layer = number_argument(args[0], "LAYER");
    const int row = number_argument(args[1], "ROW");
    const int col = number_argument(args[2], "COL");
    Keyboard& keyboard = session.keyboard();
    // Check the keycode in the keyboard's numbering before anything is sent,
    // rather than writing KC_NO for a typo.
    const KeycodeRegistry& keycodes = *keyboard.keycodes();
    keycodes.deserialize(args[3], true);
    const QString code = keycodes.normalize(args[3]);
    const auto held = keyboard.layout().find({layer, row, col});
    if (held == keyboard.layout().end()) {
        throw Error(QStringLiteral("the keyboard has no key at layer %1, row %2, col %3").arg(layer).arg(row).arg(col));
    }
    const QString before = held->second;

    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    keyboard.set_key(layer, row, col, code);
    out << "layer " << layer << " row " << row << " col " << col << ": " << before << " -> " << code << '\n';
    return 0;
}

} // namespace

KELO_CLI_COMMAND(set_key, "set-key", KELO_KEYBOARD_OPTIONS " LAYER ROW COL KEYCODE", "writes one key of the keymap",
                 with_keyboard_options(), run_set_key);

} // namespace kelo::cli
