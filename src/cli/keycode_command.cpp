/*
 * Evaluates keycode expressions for a keyboard described by options alone, without opening one.
 * run_keycode starts from default values, applies the options in the order typed, builds one
 * registry from the result and takes each expression through it to a number and back to a name. A
 * wrong option throws before any expression is evaluated. An expression that fails is reported on
 * the error stream and the remaining ones still run, but the exit status becomes 1.
 */
#include "cli/command.h"

#include "core/keycodes/keycode_registry.h"
#include "core/protocol/via_features.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/json_bounds.h"

#include <nlohmann/json.hpp>

#include <QFile>

namespace kelo::cli {

namespace {

constexpr const char* USAGE = "[--generation 5|6 | --via-protocol 9-13] [--layers N] [--macros N] [--tap-dances N] "
                              "[--custom-keycodes FILE] [--midi basic|advanced] EXPR...";

// The customKeycodes list from a file holding either the list itself or a whole keyboard definition.
nlohmann::ordered_json read_custom_keycodes(const QString& path)
{
    nlohmann::ordered_json doc =
        parse_bounded_json(read_input_file(path, DEFINITION_FILE_MAX_BYTES, "a keyboard definition"), path);
    // A whole definition is narrowed to its list. The JSON assignment takes its right side by
    // value, so the list is copied before doc gives up the object that contains it. An object
    // without the member stays as it is and is refused by the array check below.
    if (doc.is_object() && doc.contains("customKeycodes"))
        doc = doc["customKeycodes"];
    if (!doc.is_array())
        throw Error(QStringLiteral("%1 holds no customKeycodes list").arg(path));
    return doc;
}

int run_keycode(const CommandArguments& args, QTextStream& out, QTextStream& err)
{
    // These defaults hold for options that are not given: generation 5, four layers and 16 macros.
    // Fields not set here keep the defaults of the type.
    KeyboardKeycodeInfo keyboard;
    keyboard.kelo_protocol = 5;
    keyboard.layers = 4;
    keyboard.macro_count = 16;
    // In the order given: of --generation and --via-protocol the later one counts.
    for (const auto& [name, value] : args.options()) {
        // Puts back the dashes that the parsed name lacks, so the range error below can show the
        // option as the user typed it.
        const QString a = QStringLiteral("--") + name;
        // Points at the field a counting option sets, so that --layers, --macros and --tap-dances
        // share one conversion and range check; it stays null for the other options.
        int* count = nullptr;
        if (a == QLatin1String("--generation")) {
            if (value != QLatin1String("5") && value != QLatin1String("6"))
                throw UsageError(QStringLiteral("--generation must be 5 or 6"));
            keyboard.kelo_protocol = value.toInt();
        } else if (a == QLatin1String("--via-protocol")) {
            // A keyboard of stock firmware numbers its keycodes by its VIA version.
            bool ok = false;
            const int via = value.toInt(&ok);
            // toInt gives 0 for text that is not a number, so ok must be tested as well as the
            // value.
            if (!ok || !protocol_versions_supported(-1, via) || via < 0)
                throw UsageError(QStringLiteral("--via-protocol must be 9, 10, 11, 12 or 13"));
            keyboard.kelo_protocol = keycode_generation(-1, via);
        } else if (a == QLatin1String("--layers")) {
            count = &keyboard.layers;
        } else if (a == QLatin1String("--macros")) {
            count = &keyboard.macro_count;
        } else if (a == QLatin1String("--tap-dances")) {
            count = &keyboard.tap_dance_count;
        } else if (a == QLatin1String("--custom-keycodes")) {
            // The file is read while the options are applied, so one that cannot be used stops the
            // command before any output.
            keyboard.custom_keycodes = std::make_shared<const nlohmann::ordered_json>(read_custom_keycodes(value));
        } else if (a == QLatin1String("--midi")) {
            if (value != QLatin1String("basic") && value != QLatin1String("advanced"))
                throw UsageError(QStringLiteral("--midi must be basic or advanced"));
            keyboard.midi = value;
        }
        if (count != nullptr) {
            // Keyboards report these counts in one byte.
            bool ok = false;
            *count = value.toInt(&ok);
            // The field has already been overwritten at this point, which does no harm because the
            // throw abandons the whole description. 255 is accepted; 256, -1 and "abc" are
            // refused.
            if (!ok || *count < 0 || *count > 255)
                throw UsageError(QStringLiteral("%1 must be a number from 0 to 255").arg(a));
        }
    }
    const QStringList& expressions = args.positional();
    if (expressions.isEmpty())
        throw UsageError("no expression given");

    // Built once, after the last option, since the meaning of an expression can depend on all of
    // them together.
    const KeycodeRegistryPtr keycodes = make_keyboard_keycode_registry(keyboard);

    int rc = 0;
    for (const QString& expr : expressions) {
        try {
            // The number is printed with at least four hex digits, so 4 appears as 0x0004. The
            // name after it is made from the number, not from the typed text, so different
            // spellings of one keycode end in the same name.
            const int code = keycodes->deserialize(expr, true);
            out << expr << '\t' << QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0')) << '\t'
                << keycodes->serialize(code) << '\n';
        } catch (const Error& e) {
            // The failing expression is named on the error stream, which keeps the tab-separated
            // output to the ones that worked.
            err << "kelo-cli keycode: " << expr << ": " << e.message() << '\n';
            rc = 1;
        }
    }
    return rc;
}

} // namespace

// The options come first: an expression after them is taken as it stands.
static const CommandRegistrar keycode_command(Command{
    "keycode",
    USAGE,
    "evaluates keycode expressions for a keyboard and prints number and canonical name",
    {{"generation", "5|6"},
     {"via-protocol", "9-13"},
     {"layers", "N"},
     {"macros", "N"},
     {"tap-dances", "N"},
     {"custom-keycodes", "FILE"},
     {"midi", "basic|advanced"}},
    run_keycode,
    nullptr,
    OptionPlace::FIRST,
});

} // namespace kelo::cli
