/*
 * Implements the kle subcommand: one file is read, its layout rows are parsed into keys, and the
 * keys are printed as an indented JSON array. The parsing runs inside naming_file, so an Error
 * raised there reaches the user with the file's name in front. A wrong number of arguments ends in
 * the usage line and status 2 before the file is read.
 */
#include "cli/command.h"
#include "cli/naming_file.h"
#include "core/util/input_file.h"

#include "core/definition/definition_document.h"
#include "core/definition/key_json.h"
#include "core/definition/kle_serial.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

using nlohmann::ordered_json;

int run_kle(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    if (args.size() != 1) {
        err << usage_line("kle") << '\n';
        return 2;
    }
    const QByteArray data = read_input_file(args[0], DEFINITION_FILE_MAX_BYTES, "a keyboard definition");
    const kle::Keyboard keyboard = naming_file(args[0], [&] {
        const ordered_json document = read_definition_bytes(data);
        // A definition document carries its layout under layouts.keymap.
        const ordered_json* rows = &document;
        // A bare list is parsed as it is; for an object, rows is redirected to the nested keymap.
        // It points into document, so deserialize has to run inside this lambda, while document is
        // alive.
        if (document.is_object()) {
            const auto layouts = document.find("layouts");
            // The order of the tests matters: layouts is dereferenced only once it is known to
            // exist.
            if (layouts == document.end() || !layouts->is_object() || !layouts->contains("keymap"))
                throw Error("it holds neither a layout list nor a definition with \"layouts.keymap\"");
            rows = &layouts->at("keymap");
        }
        return kle::Serial().deserialize(*rows);
    });
    ordered_json keys = ordered_json::array();
    for (const Key& key : keyboard.keys)
        keys.push_back(key_to_json(key));
    out << QString::fromStdString(keys.dump(2)) << '\n';
    return 0;
}

} // namespace

KELO_CLI_COMMAND(kle, "kle", "FILE",
                 "parses a KLE layout (or a definition's layouts.keymap) and prints its keys as JSON", CommandOptions{},
                 run_kle);

} // namespace kelo::cli
