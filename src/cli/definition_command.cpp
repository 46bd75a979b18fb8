/*
 * Loads one keyboard definition file and prints what the loader made of it as a JSON object
 * indented by two spaces. run_definition checks the argument count before it touches the file,
 * passes the bytes through decoding and loading, then turns the loaded fields into JSON with the
 * helpers above it. Absent optional values are printed as null, which keeps them distinct from
 * empty strings and empty lists.
 */
#include "cli/command.h"
#include "cli/naming_file.h"
#include "core/util/input_file.h"

#include "core/definition/definition_document.h"
#include "core/definition/key_json.h"
#include "core/definition/keyboard_definition.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

using nlohmann::ordered_json;

ordered_json optional_string(const std::optional<QString>& s)
{
    return s ? ordered_json(s->toStdString()) : ordered_json(nullptr);
}

// A label without choices becomes a plain string, one with choices an array led by its title:
// "Enter" with the choices "ANSI" and "ISO" gives ["Enter", "ANSI", "ISO"]. A choice list that is
// present but empty still gives an array, ["Enter"].
ordered_json layout_labels_json(const std::optional<std::vector<LayoutLabel>>& labels)
{
    if (!labels)
        return nullptr;
    ordered_json out = ordered_json::array();
    for (const LayoutLabel& label : *labels) {
        if (!label.choices) {
            out.push_back(label.title.toStdString());
            continue;
        }
        ordered_json entry = ordered_json::array({label.title.toStdString()});
        for (const QString& choice : *label.choices)
            entry.push_back(choice.toStdString());
        out.push_back(std::move(entry));
    }
    return out;
}

ordered_json custom_keycodes_json(const std::optional<std::vector<CustomKeycode>>& keycodes)
{
    if (!keycodes)
        return nullptr;
    ordered_json out = ordered_json::array();
    for (const CustomKeycode& k : *keycodes)
        out.push_back({{"name", optional_string(k.name)},
                       {"title", optional_string(k.title)},
                       {"shortName", optional_string(k.shortName)}});
    return out;
}

ordered_json keys_json(const std::vector<Key>& keys)
{
    ordered_json out = ordered_json::array();
    for (const Key& key : keys)
        out.push_back(classified_key_to_json(key));
    return out;
}

int run_definition(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    if (args.size() != 1) {
        err << usage_line("definition") << '\n';
        return 2;
    }
    const QByteArray data = read_input_file(args[0], DEFINITION_FILE_MAX_BYTES, "a keyboard definition");
    // Decoding and loading both run inside the callable, so naming_file covers errors from either
    // step; the read itself stays outside it.
    const KeyboardDefinition def =
        naming_file(args[0], [&] { return load_definition(read_definition_bytes(data), HAND_LOADED_DEFINITION); });
    ordered_json rowcol = ordered_json::array();
    for (const auto& [row, col] : def.rowcol)
        rowcol.push_back({row, col});

    // ordered_json keeps insertion order, so the members are printed in the order listed here.
    const ordered_json summary = {
        {"rows", def.rows},
        {"cols", def.cols},
        {"layout_labels", layout_labels_json(def.layout_labels)},
        {"lighting", optional_string(def.lighting)},
        {"kebl", def.kebl},
        {"midi", optional_string(def.midi)},
        {"custom_keycodes", custom_keycodes_json(def.custom_keycodes)},
        {"encoder_count", def.encoder_count},
        {"rowcol", rowcol},
        {"encoderpos", def.encoderpos},
        {"keys", keys_json(def.keys)},
        {"encoders", keys_json(def.encoders)},
    };
    out << QString::fromStdString(summary.dump(2)) << '\n';
    return 0;
}

} // namespace

KELO_CLI_COMMAND(definition, "definition", "FILE",
                 "loads a keyboard definition (JSON, xz or LZMA) and prints what classification makes of it",
                 CommandOptions{}, run_definition);

} // namespace kelo::cli
