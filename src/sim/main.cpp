// kelo-sim: serves one simulated keyboard or bootloader over the virtual HID
// folder contract until SIGINT or SIGTERM, then removes its folder.

#include "core/util/application_identity.h"
#include "core/util/error.h"
#include "sim/sim_keyboard.h"
#include "sim/vhid_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace kelo;
using namespace kelo::sim;

namespace {

// Carries a signal out of its handler: `on_signal` writes to the second end, and the server is
// given the first to watch. Both are -1 until `main` opens the pipe.
int stop_pipe[2] = {-1, -1};

// Does nothing but write one byte, since a signal handler may call few functions and `write` is
// one of them. The result is taken and ignored because the handler has no way to report a failure.
void on_signal(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(stop_pipe[1], &byte, 1);
}

// "4B4C" or "0x4B4C".
uint64_t parse_hex(const QString& text, uint64_t max, const char* what)
{
    // The prefix is cut off first, so "0x4B4C" and "4B4C" both give 19276. There is no decimal
    // form here: "10" means 16.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    // `ok` is false for empty text, for other characters and for a number beyond 64 bits, so those
    // end in the same error as a value above `max`.
    if (!ok || value > max)
        throw Error(QStringLiteral("%1: not a hexadecimal number up to %2: %3")
                        .arg(QLatin1String(what))
                        .arg(max, 0, 16)
                        .arg(text));
    return value;
}

// Decimal, or hexadecimal with 0x.
uint64_t parse_number(const QString& text, uint64_t max, const char* what)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return parse_hex(t, max, what);
    // The base is fixed at 10, so a leading zero does not mean octal ("010" is ten), and
    // hexadecimal digits without 0x are refused.
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok, 10);
    if (!ok || value > max)
        throw Error(QStringLiteral("%1: not a number up to %2: %3").arg(QLatin1String(what)).arg(max).arg(text));
    return value;
}

// "r,c;r,c;..." (or separated by blanks).
std::vector<std::pair<int, int>> parse_positions(const QString& text, const char* what)
{
    std::vector<std::pair<int, int>> positions;
    // Empty parts are dropped, so a trailing ';' or a run of blanks does no harm, and empty text
    // gives an empty list. Blanks separate pairs, so none may stand inside one: "0, 1" becomes
    // "0," and "1" and is refused.
    const QStringList items = text.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char(','));
        if (parts.size() != 2)
            throw Error(QStringLiteral("%1: expected row,col pairs, got %2").arg(QLatin1String(what), item));
        // The limit of 255 lets callers narrow a row or column to one byte without losing bits.
        positions.emplace_back(static_cast<int>(parse_number(parts[0], 255, what)),
                               static_cast<int>(parse_number(parts[1], 255, what)));
    }
    return positions;
}

// Keycode numbers from a JSON file: nested lists (layer, row, col) or one
// flat list, numbers or "0x" hexadecimal strings.
std::vector<uint16_t> read_keymap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read keymap %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // The last argument turns off the parser's exceptions. Bad JSON then comes back as a discarded
    // value and can be reported as an `Error`, the one type that `main` catches.
    const nlohmann::json doc = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (doc.is_discarded())
        throw Error(QStringLiteral("keymap %1 is not valid JSON").arg(path));
    std::vector<uint16_t> keymap;
    // A `std::function` rather than `auto`, because the lambda has to call itself by name. It goes
    // depth first, so [[[4, 5], [6, 7]]] becomes 4, 5, 6, 7: layer by layer, row by row. How many
    // keycodes there are is not checked here.
    std::function<void(const nlohmann::json&)> flatten = [&](const nlohmann::json& value) {
        if (value.is_array()) {
            for (const auto& element : value)
                flatten(element);
        } else if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFF) {
            keymap.push_back(value.get<uint16_t>());
        } else if (value.is_string()) {
            // Strings follow the rules for numbers on the command line: "0x5C00" is hexadecimal
            // and "41" is decimal.
            keymap.push_back(static_cast<uint16_t>(
                parse_number(QString::fromStdString(value.get<std::string>()), 0xFFFF, "--keymap")));
        } else {
            // Negative numbers, fractions, numbers above 0xFFFF, booleans, null and objects end up
            // here. One such element refuses the whole file.
            throw Error(QStringLiteral("keymap %1 holds %2, not a 16-bit keycode number")
                            .arg(path, QString::fromStdString(value.dump())));
        }
    };
    flatten(doc);
    return keymap;
}

// Builds the options in layers: the definition file gives the starting values, and each option
// given on the command line then replaces its own field. The order matters. Loading the definition
// replaces the whole struct, so it has to come first, and the lighting options further down read
// the definition it brought. A value that cannot be used throws `Error`.
SimOptions options_from(const QCommandLineParser& args)
{
    SimOptions options;
    if (args.isSet("definition"))
        options = options_for_definition_file(args.value("definition"));
    else if (!args.isSet("bootloader"))
        throw Error("--definition FILE is required (except with --bootloader)");

    // Set whether or not the option was given, unlike the fields below, which keep their earlier
    // value when the option is absent. The same holds for the other plain switches that are
    // assigned straight from `isSet`.
    options.bootloader = args.isSet("bootloader");
    options.extension = !args.isSet("no-extension");
    if (args.isSet("lzma-alone"))
        options.compression = Compression::LzmaAlone;
    if (args.isSet("name"))
        options.product = args.value("name");
    if (args.isSet("manufacturer"))
        options.manufacturer = args.value("manufacturer");
    if (args.isSet("serial"))
        options.serial_number = args.value("serial");
    // The limit handed to the parser is the largest value the field's type can hold, so the cast
    // cannot cut off bits. A field whose type changes needs its limit changed too.
    if (args.isSet("vid"))
        options.vendor_id = static_cast<uint16_t>(parse_hex(args.value("vid"), 0xFFFF, "--vid"));
    if (args.isSet("pid"))
        options.product_id = static_cast<uint16_t>(parse_hex(args.value("pid"), 0xFFFF, "--pid"));
    if (args.isSet("kelo-protocol"))
        options.kelo_protocol =
            static_cast<uint32_t>(parse_number(args.value("kelo-protocol"), 0xFFFFFFFF, "--kelo-protocol"));
    if (args.isSet("via-protocol"))
        options.via_protocol =
            static_cast<uint16_t>(parse_number(args.value("via-protocol"), 0xFFFF, "--via-protocol"));
    if (args.isSet("keyboard-id"))
        options.keyboard_id = parse_number(args.value("keyboard-id"), UINT64_MAX, "--keyboard-id");
    if (args.isSet("layers"))
        options.layers = static_cast<uint8_t>(parse_number(args.value("layers"), 255, "--layers"));
    if (args.isSet("macros"))
        options.macro_count = static_cast<uint8_t>(parse_number(args.value("macros"), 255, "--macros"));
    if (args.isSet("macro-size"))
        options.macro_memory = static_cast<uint16_t>(parse_number(args.value("macro-size"), 0xFFFF, "--macro-size"));
    if (args.isSet("macro-content")) {
        const QByteArray hex = args.value("macro-content").toLatin1();
        options.macro_buffer = QByteArray::fromHex(hex);
        // `fromHex` skips characters that are not hexadecimal digits and accepts an odd count, so
        // the result is turned back into text and compared. "0a1" is read as 00 a1, comes back as
        // "00a1" and is refused.
        if (options.macro_buffer.toHex() != hex.toLower())
            throw Error("--macro-content: give the buffer as hexadecimal digits, two per byte");
    }
    // One of the three options is enough to replace the whole set of entries. The kinds not named
    // then get a count of zero, not the number they had before.
    if (args.isSet("tap-dance") || args.isSet("combos") || args.isSet("key-overrides")) {
        auto count = [&](const char* name) {
            return args.isSet(name) ? static_cast<int>(parse_number(args.value(name), 255, name)) : 0;
        };
        options.dynamic = dynamic_entries_pattern(count("tap-dance"), count("combos"), count("key-overrides"));
    }
    if (args.isSet("bootloader-version"))
        options.bootloader_version =
            static_cast<uint8_t>(parse_number(args.value("bootloader-version"), 255, "--bootloader-version"));
    if (args.isSet("bootloader-uid")) {
        const QString text = args.value("bootloader-uid");
        const QByteArray uid =
            text == QLatin1String("unset") ? QByteArray(8, '\xff') : QByteArray::fromHex(text.toLatin1());
        // Eight bytes alone do not prove good input, as `fromHex` skips stray characters, so the
        // digits are compared as well. "unset" is exempt from that comparison because its bytes do
        // not come from its text.
        if (uid.size() != 8 || (text != QLatin1String("unset") && uid.toHex() != text.toLatin1().toLower()))
            throw Error("--bootloader-uid: give 16 hexadecimal digits (8 bytes in wire order), or \"unset\"");
        options.bootloader_uid = uid;
    }
    // The bootloader's faults: of the bootloader itself, or of the one the
    // keyboard restarts into.
    for (SimFaults* faults : {&options.faults, &options.bootloader_faults}) {
        // Parsed once for each of the two fault sets, so the same frame number applies whether the
        // simulator starts as the bootloader or gets there by a restart.
        if (args.isSet("drop-frame"))
            faults->drop_data_frame =
                static_cast<int>(parse_number(args.value("drop-frame"), INT32_MAX, "--drop-frame"));
        if (args.isSet("vanish-at-frame"))
            faults->vanish_at_data_frame =
                static_cast<int>(parse_number(args.value("vanish-at-frame"), INT32_MAX, "--vanish-at-frame"));
        faults->never_come_back = args.isSet("never-come-back");
    }
    options.blank_after_flash = args.isSet("blank-after-flash");
    // From here on faults go into `options.faults` alone, so they are not copied to the bootloader
    // a keyboard restarts into. The text is the system's own for EACCES, in the local encoding.
    if (args.isSet("no-permission"))
        options.faults.open_error = QString::fromLocal8Bit(std::strerror(EACCES));
    if (args.isSet("latency-ms"))
        options.faults.latency_ms = static_cast<int>(parse_number(args.value("latency-ms"), 60000, "--latency-ms"));
    if (args.isSet("drop-every"))
        options.faults.drop_every = static_cast<int>(parse_number(args.value("drop-every"), INT32_MAX, "--drop-every"));
    options.faults.lose_jump_reply = args.isSet("lose-jump-reply");
    if (args.isSet("vanish-after"))
        options.faults.vanish_after =
            static_cast<int>(parse_number(args.value("vanish-after"), INT32_MAX, "--vanish-after"));
    options.faults.never_answer = args.isSet("never-answer");
    if (args.isSet("kelorgb-effects")) {
        // Starts from the lighting that the definition describes and swaps out just the effect
        // list. Clearing it first means that the keyboard lists the given ids and no others. The
        // id 0xFFFF is refused.
        SimLighting lighting = lighting_for_definition(options.definition);
        lighting.kelorgb_effects.clear();
        for (const QString& id : args.value("kelorgb-effects").split(QLatin1Char(','), Qt::SkipEmptyParts))
            lighting.kelorgb_effects.insert(static_cast<uint16_t>(parse_number(id, 0xFFFE, "--kelorgb-effects")));
        options.lighting = lighting;
    }
    // Has to come after the effect list above: when that option was given too, its lighting is
    // taken over and changed further. Otherwise the definition's lighting is the starting point.
    if (args.isSet("lacks-lighting")) {
        // Firmware built without systems its definition names.
        SimLighting lighting = options.lighting.value_or(lighting_for_definition(options.definition));
        // Pairs each name with a pointer to its flag, so one search serves all the systems. A new
        // system needs a line here and its name in the error text below.
        const std::pair<const char*, bool SimLighting::*> systems[] = {
            {"backlight", &SimLighting::backlight},   {"rgblight", &SimLighting::rgblight},
            {"rgb_matrix", &SimLighting::rgb_matrix}, {"audio", &SimLighting::audio},
            {"led_matrix", &SimLighting::led_matrix}, {"kelorgb", &SimLighting::kelorgb}};
        for (const QString& name : args.value("lacks-lighting").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto system = std::find_if(std::begin(systems), std::end(systems), [&](const auto& known) {
                return name.trimmed() == QLatin1String(known.first);
            });
            // A misspelt name stops the start. Ignoring it would serve a keyboard that still has
            // the system the caller meant to take away.
            if (system == std::end(systems))
                throw Error(QStringLiteral("--lacks-lighting: unknown lighting system %1 (backlight, rgblight, "
                                           "rgb_matrix, audio, led_matrix, kelorgb)")
                                .arg(name));
            // Flags are cleared here and not set, so naming a system that the definition lacks
            // changes nothing.
            lighting.*(system->second) = false;
        }
        options.lighting = lighting;
    }
    if (args.isSet("keymap"))
        options.keymap = read_keymap(args.value("keymap"));
    if (args.isSet("layout-options"))
        options.layout_options =
            static_cast<uint32_t>(parse_number(args.value("layout-options"), 0xFFFFFFFF, "--layout-options"));
    if (args.isSet("pressed")) {
        // Kept in a variable because both iterators must come from the same list. Two calls to
        // `parse_positions` would give iterators into two different ones.
        const auto pressed = parse_positions(args.value("pressed"), "--pressed");
        options.pressed = {pressed.begin(), pressed.end()};
    }
    if (args.isSet("bouncing")) {
        const auto bouncing = parse_positions(args.value("bouncing"), "--bouncing");
        options.bouncing = {bouncing.begin(), bouncing.end()};
    }
    options.bootloader_after_reset = args.isSet("bootloader-after-reset");
    options.unlocked = args.isSet("unlocked");
    if (args.isSet("unlock-keys")) {
        // The given keys replace the default ones. Without the clear they would be added to them,
        // and an unlock would ask for both.
        options.unlock_keys.clear();
        for (const auto& [row, col] : parse_positions(args.value("unlock-keys"), "--unlock-keys"))
            options.unlock_keys.emplace_back(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        if (options.unlock_keys.size() > 15)
            throw Error("--unlock-keys: at most 15 keys");
    }
    if (args.isSet("unlock-counter"))
        options.unlock_counter = static_cast<int>(parse_number(args.value("unlock-counter"), 255, "--unlock-counter"));
    return options;
}

} // namespace

// Returns 0 when a signal stops the simulator or no device follows the last one, and 2 after an
// `Error`.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelo-sim"));
    QCoreApplication::setApplicationVersion(kelo::application_version());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated keyboard (or bootloader) over the virtual HID folder contract.\n"
                       "Prints \"ready\" once the device folder exists; removes it on SIGINT or SIGTERM."));
    parser.addHelpOption();
    parser.addVersionOption();
    // An entry with a third string takes a value, and one without it is a plain switch. No default
    // values are given to the parser: `options_from` asks whether an option is set and otherwise
    // leaves the field alone. A new option therefore needs both an entry here and its own step
    // there.
    parser.addOptions({
        {"dir", "Device folder to create; Kelo sees the device when KELO_VHID_DIR names the folder that holds it.",
         "DIR"},
        {"definition", "Keyboard definition (JSON) the keyboard hands out.", "FILE"},
        {"name", "Product string.", "TEXT"},
        {"manufacturer", "Manufacturer string.", "TEXT"},
        {"serial", "Serial number (default: the keyboard or bootloader marker).", "TEXT"},
        {"vid", "Vendor id, hexadecimal (default: the definition's vendorId).", "HEX"},
        {"pid", "Product id, hexadecimal (default: the definition's productId).", "HEX"},
        {"kelo-protocol", "Extension protocol version.", "N"},
        {"via-protocol", "VIA protocol version.", "N"},
        {"keyboard-id", "64-bit keyboard id (decimal or 0x hexadecimal).", "N"},
        {"layers", "Layer count.", "N"},
        {"macros", "Macro count.", "N"},
        {"macro-size", "Macro buffer size in bytes.", "N"},
        {"macro-content", "Initial macro buffer, hexadecimal (zero-filled to the size).", "HEX"},
        {"tap-dance", "Number of tap dance entries (extension version 4 and later).", "N"},
        {"combos", "Number of combo entries (extension version 4 and later).", "N"},
        {"key-overrides", "Number of key override entries (extension version 4 and later).", "N"},
        {"no-extension", "Be stock QMK firmware of the VIA protocol version (9 to 13): answer the 0xFE extension "
                         "commands as unhandled, and speak only what that version knows (keycode numbering, encoder "
                         "commands, macro format, lighting channels, switch matrix rows, keycode table version)."},
        {"lzma-alone", "Compress the definition as LZMA-alone instead of xz."},
        {"bootloader", "Be the product's bootloader instead of a keyboard."},
        {"bootloader-version", "Bootloader version.", "N"},
        {"bootloader-uid", "Bootloader identifier, 16 hexadecimal digits in wire order, or \"unset\" (all 0xFF).",
         "HEX"},
        {"bootloader-after-reset", "After the jump to the bootloader, serve the keyboard's bootloader in the folder "
                                   "DIR-bootloader (prints \"bootloader ready\" once it exists). Once flashed, the "
                                   "bootloader reboots into the keyboard again, in DIR (prints \"keyboard ready\")."},
        {"blank-after-flash", "After a flash the keyboard comes back with its firmware's defaults instead of what it "
                              "held (keymap, macros, entries, settings, lighting), as after an EEPROM reset."},
        {"drop-frame", "Bootloader: lose data frame N of a transfer (counted from 1).", "N"},
        {"vanish-at-frame",
         "Bootloader: vanish once data frame N arrived, and come back at once as a bootloader "
         "that has received nothing (prints \"bootloader ready\").",
         "N"},
        {"never-come-back", "Bootloader: after rebooting into the new image, the keyboard never comes back."},
        {"no-permission", "The device cannot be opened for lack of permission, as a keyboard without a udev rule "
                          "(its socket grants nobody access)."},
        {"latency-ms", "Delay before each report is handled.", "N"},
        {"drop-every", "Leave every Nth report unanswered.", "N"},
        {"never-answer", "Answer no report."},
        {"lose-jump-reply", "Jump to the bootloader when asked, but lose the answer to the jump."},
        {"vanish-after", "Disappear after answering N reports.", "N"},
        {"kelorgb-effects", "KeloRGB effect ids the keyboard lists as supported (comma-separated).", "LIST"},
        {"lacks-lighting",
         "Lighting systems the firmware was built without although its definition names them (comma-separated: "
         "backlight, rgblight, rgb_matrix, audio, led_matrix, kelorgb); it answers them as unknown.",
         "LIST"},
        {"keymap", "Initial keymap: JSON list of keycode numbers (layer, row, col; nested or flat).", "FILE"},
        {"layout-options", "Initial layout options word.", "N"},
        {"pressed", "Switches held down, as row,col pairs separated by ';'.", "PAIRS"},
        {"bouncing", "Worn switches that read closed on every other matrix poll, as row,col pairs.", "PAIRS"},
        {"unlocked", "Start unlocked."},
        {"unlock-keys", "Keys to hold for an unlock, as row,col pairs separated by ';' (default 0,0;0,1).", "PAIRS"},
        {"unlock-counter", "Polls with the keys held that an unlock takes (default 50).", "N"},
    });
    // Handles --help, --version and unknown options by itself and ends the program for them. Past
    // this call the option names are known to be valid, but their values are still unchecked text.
    parser.process(app);

    try {
        if (!parser.isSet("dir"))
            throw Error("--dir DIR is required");
        SimOptions options = options_from(parser);
        // The device's path is its folder; a device that takes its place
        // after a restart is served in the folder its path names.
        options.path = QFile::encodeName(QFileInfo(parser.value("dir")).absoluteFilePath());
        // Held by a shared pointer because the loop below puts the device's successor in its
        // place.
        auto device = std::make_shared<SimKeyboard>(options);

        // Opened before the handlers are installed. A signal that came in between would otherwise
        // write to descriptor -1 and be lost. O_CLOEXEC keeps both ends from being passed on to a
        // program started with exec.
        if (::pipe2(stop_pipe, O_CLOEXEC) != 0)
            throw Error("pipe failed");
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);

        // The keyboard restarts into its bootloader (in a folder of its
        // own, as the restarted device gets a new path), the bootloader
        // back into the keyboard, a vanished bootloader comes back: each
        // takes over from the one before until none follows or a signal
        // stops the simulator.
        const char* ready = "ready\n";
        // Serves one device per round, each with a server of its own, since a successor can have a
        // different folder. The stop pipe is shared by all rounds.
        while (device) {
            VhidServer server(*device, QFile::decodeName(device->options().path));
            server.start();
            // Printed after `start` has returned, as a program that waits for this line expects to
            // find the folder in place.
            std::fputs(ready, stdout);
            // Output to a pipe is held back in a buffer, so without the flush a waiting program
            // would not see the line while the server runs.
            std::fflush(stdout);
            server.run(stop_pipe[0]);
            // Stopped before `device` is replaced below, because the server was built on a
            // reference to the current one.
            server.stop();
            // Tells the two ways out of `run` apart: a device that is still present was stopped by
            // a signal, so no successor is asked for. One that is gone has restarted or vanished.
            if (device->present())
                break;
            // Null when nothing takes over, for example a keyboard that never comes back. The loop
            // then ends and the program returns 0.
            device = device->successor();
            // The line for the next round goes by what the successor is, so a keyboard that
            // restarts into its bootloader announces "bootloader ready". The plain "ready" is
            // printed just for the first device.
            if (device)
                ready = device->options().bootloader ? "bootloader ready\n" : "keyboard ready\n";
        }
    } catch (const Error& e) {
        // Bad options, an unreadable keymap and a failed pipe all arrive here, so each ends with
        // one line on stderr, which leaves stdout to the ready lines.
        std::fprintf(stderr, "kelo-sim: %s\n", e.what());
        return 2;
    }
    return 0;
}
