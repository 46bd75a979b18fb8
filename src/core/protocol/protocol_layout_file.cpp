/*
 * Turns the held state of a keyboard into a layout file and writes such a file back. For a save,
 * reread_layout_sections first brings the copy up to date and notifies the sections that differ,
 * then save_layout serialises the copy. For a restore, the bytes are parsed, the whole document
 * becomes a plan, and the plan is written section by section with a progress callback that can
 * cancel between steps. The same JSON builders serve saving and change detection, so both see a
 * section in the same form. A separate function sends the keyboard to its bootloader.
 */
#include "core/protocol/protocol_layout_file.h"

#include "core/definition/definition_document.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"
#include "core/util/text_encoding.h"

#include <nlohmann/json.hpp>

#include <QSignalBlocker>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// Positions and encoders the keyboard does not have are written as -1.
const ordered_json ABSENT = -1;

// The caller chooses what stands for a missing key, so the array builders below can keep a slot
// for every position.
ordered_json keycode_or(const std::map<KeymapKey, QString>& held, const KeymapKey& key, const ordered_json& absent)
{
    const auto entry = held.find(key);
    return entry == held.end() ? absent : ordered_json(entry->second.toStdString());
}

} // namespace

// Raises an error for text that is not UTF-8, for JSON the bounded parser rejects, and for a top
// level that is not an object, such as a bare array.
ordered_json parse_layout_file(const QByteArray& data)
{
    if (!is_utf8(data)) {
        throw Error("the layout file is not UTF-8 text");
    }
    const ordered_json document = parse_bounded_json(data, QStringLiteral("the layout file"));
    if (!document.is_object()) {
        throw Error("the layout file does not hold a JSON object");
    }
    return document;
}

// Nested arrays by layer, row and column, where the index alone tells the position: the key at
// layer 1, row 0, column 3 is element [1][0][3]. A position without a keycode must therefore still
// get an element, or all later columns of its row would shift.
ordered_json keymap_json(const Keyboard& keyboard, const ordered_json& absent)
{
    ordered_json keymap = ordered_json::array();
    for (int l = 0; l < keyboard.layers(); ++l) {
        ordered_json layer = ordered_json::array();
        for (int r = 0; r < keyboard.rows(); ++r) {
            ordered_json row = ordered_json::array();
            for (int c = 0; c < keyboard.cols(); ++c) {
                row.push_back(keycode_or(keyboard.layout(), {l, r, c}, absent));
            }
            layer.push_back(std::move(row));
        }
        keymap.push_back(std::move(layer));
    }
    return keymap;
}

// Each encoder is a pair holding its keycodes for direction 0 and direction 1, in that order.
ordered_json encoder_layout_json(const Keyboard& keyboard, const ordered_json& absent)
{
    ordered_json encoders = ordered_json::array();
    for (int l = 0; l < keyboard.layers(); ++l) {
        ordered_json layer = ordered_json::array();
        for (int e = 0; e < keyboard.encoder_count(); ++e) {
            layer.push_back(ordered_json::array({keycode_or(keyboard.encoder_layout(), {l, e, 0}, absent),
                                                 keycode_or(keyboard.encoder_layout(), {l, e, 1}, absent)}));
        }
        encoders.push_back(std::move(layer));
    }
    return encoders;
}

// JSON object keys are strings, so the numeric ids are converted. The map is walked in numeric
// order and ordered_json keeps insertion order, so id 2 comes before id 10 and equal settings give
// equal text.
ordered_json settings_json(const std::map<int, int64_t>& settings)
{
    ordered_json out = ordered_json::object();
    for (const auto& [qsid, value] : settings) {
        out[std::to_string(qsid)] = value;
    }
    return out;
}

// Used both for saving and for matching, so a keyboard without an id is written as -1 and compared
// as -1.
ordered_json uid_value(const Keyboard& keyboard)
{
    return keyboard.keyboard_id() ? ordered_json(*keyboard.keyboard_id()) : ABSENT;
}

// Serialises the held copy and reads nothing from the keyboard; save_current_layout refreshes it
// first.
QByteArray save_layout(const Keyboard& keyboard)
{
    ordered_json document = ordered_json::object();
    document["version"] = LAYOUT_FILE_VERSION;
    document["uid"] = uid_value(keyboard);

    document["layout"] = keymap_json(keyboard, ABSENT);
    document["encoder_layout"] = encoder_layout_json(keyboard, ABSENT);

    document["layout_options"] = keyboard.layout_options();
    document["macro"] = keyboard.save_macro();
    document["kelo_protocol"] = keyboard.kelo_protocol();
    document["via_protocol"] = keyboard.via_protocol();
    document["tap_dance"] = keyboard.save_tap_dance();
    document["combo"] = keyboard.save_combo();
    document["key_override"] = keyboard.save_key_override();

    document["settings"] = settings_json(keyboard.qmk_settings().settings());
    // Without custom values on offer the member is left out entirely, not written as an empty
    // object.
    if (keyboard.custom_menus().available()) {
        document["via_custom"] = keyboard.custom_menus().save_custom();
    }

    // Indent -1 writes everything on one line, and the true flag escapes non-ASCII characters. The
    // replace handler puts a replacement character where a string holds invalid UTF-8; the default
    // handler would throw and the save would fail.
    return QByteArray::fromStdString(document.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

namespace {

// Ties a notifier section to its layout-file member and a snapshot of its content. The member name
// points to a string literal, so it outlives the snapshot.
struct LayoutSection {
    KeyboardSection section;
    const char* member;
    ordered_json content;
};

// What a layout file holds of each section, to tell which of them a re-read
// changed.
std::vector<LayoutSection> layout_sections(const Keyboard& keyboard)
{
    return {{KeyboardSection::Keymap, "layout", keymap_json(keyboard, ABSENT)},
            {KeyboardSection::Encoders, "encoder_layout", encoder_layout_json(keyboard, ABSENT)},
            {KeyboardSection::LayoutOptions, "layout_options", keyboard.layout_options()},
            {KeyboardSection::Macros, "macro", keyboard.save_macro()},
            {KeyboardSection::TapDance, "tap_dance", keyboard.save_tap_dance()},
            {KeyboardSection::Combos, "combo", keyboard.save_combo()},
            {KeyboardSection::KeyOverrides, "key_override", keyboard.save_key_override()},
            {KeyboardSection::Settings, "settings", settings_json(keyboard.qmk_settings().settings())}};
}

} // namespace

QStringList reread_layout_sections(Keyboard& keyboard)
{
    // The offline keyboard's copy is all it holds; its answers are those of
    // a keyboard just opened.
    if (keyboard.link().offline())
        return {};
    // A snapshot by value, taken before the reloads overwrite the copy it is compared with.
    const auto before = layout_sections(keyboard);
    {
        // Every reload notifies its section; only real changes are passed on
        // below.
        const QSignalBlocker quiet(&keyboard.notifier());
        keyboard.reload_keymap();
        keyboard.reload_macros_late();
        keyboard.reload_settings();
        keyboard.reload_tap_dance();
        keyboard.reload_combo();
        keyboard.reload_key_override();
    }
    const auto after = layout_sections(keyboard);
    QStringList differing;
    // Created after the signal blocker's scope has closed, since notifications sent while it was
    // alive would be lost.
    const KeyboardNotifier::Reread reread(keyboard.notifier());
    // Comparing by index works because layout_sections lists the same sections in the same order
    // on both calls.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].content != after[i].content) {
            keyboard.notifier().notify(after[i].section);
            differing << QLatin1String(after[i].member);
        }
    }
    return differing;
}

// The list of changed members is not needed here; the notifications have already told the
// listeners.
QByteArray save_current_layout(Keyboard& keyboard)
{
    reread_layout_sections(keyboard);
    return save_layout(keyboard);
}

// Building the plan is the check: it raises an error for a document that cannot be restored, and
// the plan itself is thrown away.
void check_layout_document(const Keyboard& keyboard, const ordered_json& document)
{
    plan_layout_restore(document, keyboard);
}

// A missing or non-integer uid counts as no match rather than an error. A file saved with uid -1
// matches a keyboard that has no id.
bool layout_document_matches(const Keyboard& keyboard, const ordered_json& document)
{
    const auto uid = document.find("uid");
    return uid != document.end() && uid->is_number_integer() && *uid == uid_value(keyboard);
}

// Parsing comes first, so a malformed file raises an error before the keyboard is touched.
void restore_layout(Keyboard& keyboard, const QByteArray& data)
{
    restore_layout_document(keyboard, parse_layout_file(data));
}

void restore_layout_document(Keyboard& keyboard, const ordered_json& document, const RestoreProgress& progress)
{
    // Every keycode is normalised and every section checked before the
    // first write, so nothing in the file stops the restore half-way.
    const LayoutRestorePlan plan = plan_layout_restore(document, keyboard);
    // One notification per section the restore changed, once it is over.
    KeyboardNotifier::Batch batch(keyboard.notifier());
    const int total = static_cast<int>(plan.keys.size() + plan.encoders.size() + plan.settings.size()) +
                      (plan.layout_options ? 1 : 0) + (plan.macros ? 1 : 0) + 3;
    int done = 0;
    // Between writes, never inside one; a write may carry several steps.
    const auto step = [&](int steps = 1) {
        if (progress && !progress(done, total))
            throw Error(RESTORE_CANCELLED);
        done += steps;
    };
    // The keys that do not change count as done at once.
    const int keys_before = done;
    keyboard.set_keys(plan.keys, [&](int changed) { step(changed); });
    // The callback has counted the changed keys alone. With 100 keys in the plan of which 5
    // change, done has reached 5 and jumps to 100 here.
    done = keys_before + static_cast<int>(plan.keys.size());
    for (const auto& [key, code] : plan.encoders) {
        step();
        keyboard.set_encoder(std::get<0>(key), std::get<1>(key), std::get<2>(key), code);
    }
    if (plan.layout_options) {
        step();
        keyboard.set_layout_options(*plan.layout_options);
    }
    if (plan.macros) {
        step();
        keyboard.restore_macros(*plan.macros);
    }
    // The three dynamic tables take one step each, however many entries they have; they are the
    // fixed 3 in total.
    step();
    keyboard.restore_tap_dance(plan.tap_dance);
    step();
    keyboard.restore_combo(plan.combo);
    step();
    keyboard.restore_key_override(plan.key_override);
    // Settings are sent whether or not they changed: the copy of a setting
    // can be older than the keyboard's value.
    for (const auto& [qsid, value] : plan.settings) {
        step();
        keyboard.qmk_settings_set(qsid, value);
    }
    // The plan's indexes point into this list, so the menus must not be reloaded between planning
    // and these writes.
    const std::vector<CustomControl>& controls = keyboard.custom_menus().menus().controls;
    for (const auto& [index, value] : plan.custom_values) {
        step();
        keyboard.set_custom_value(controls[static_cast<size_t>(index)], value);
    }
    // Comes after all values, so a channel with several changes is saved once. A cancel or an
    // error earlier in the restore skips it.
    keyboard.custom_menus().save_custom_values();
    // The final report; its result is ignored because nothing is left to cancel.
    if (progress)
        progress(done, total);
}

// The keyboard must echo the command as the first byte of its reply. An empty reply or another
// byte raises BootloaderJumpRefused and leaves the device open; after the echo it is closed, as
// the keyboard is leaving its normal firmware.
void reset(Keyboard& keyboard)
{
    const QByteArray reply = keyboard.send(QByteArray(1, static_cast<char>(CMD_VIA_JUMP_TO_BOOTLOADER)), 1);
    if (reply.isEmpty() || static_cast<uint8_t>(reply[0]) != CMD_VIA_JUMP_TO_BOOTLOADER) {
        throw BootloaderJumpRefused("the keyboard refused to jump to the bootloader");
    }
    keyboard.close_device();
}

} // namespace kelo
