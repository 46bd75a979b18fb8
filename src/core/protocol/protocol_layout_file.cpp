#include "core/protocol/protocol_layout_file.h"

#include "core/keycodes/keycode.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/dynamic_table.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"

#include <QTextCodec>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// Positions and encoders the keyboard does not have are written as -1.
const ordered_json ABSENT = -1;

ordered_json keycode_or_absent(const std::map<KeymapKey, QString>& held, const KeymapKey& key)
{
    const auto entry = held.find(key);
    return entry == held.end() ? ABSENT : ordered_json(entry->second.toStdString());
}

bool is_absent(const ordered_json& entry)
{
    return entry.is_number_integer() && entry.get<int64_t>() == -1;
}

QString json_text(const ordered_json& value)
{
    // Bounded: a hostile file may put anything in an element.
    QString text = QString::fromStdString(value.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
    return text.size() > 40 ? text.left(37) + QStringLiteral("...") : text;
}

const ordered_json& required_member(const ordered_json& document, const char* name)
{
    const auto member = document.find(name);
    if (member == document.end()) {
        throw Error(QStringLiteral("the layout file has no \"%1\"").arg(QLatin1String(name)));
    }
    return *member;
}

void require_list(const ordered_json& value, const QString& where, const char* what)
{
    if (!value.is_array()) {
        throw Error(QStringLiteral("%1 in the layout file must be %2, not %3")
                        .arg(where, QLatin1String(what), json_text(value)));
    }
}

void require_keycode(const ordered_json& value, const QString& where)
{
    if (!value.is_string() && !is_absent(value)) {
        throw Error(QStringLiteral("%1 in the layout file must be a keycode string or -1, not %2")
                        .arg(where, json_text(value)));
    }
}

QString index_path(const char* member, std::initializer_list<size_t> indexes)
{
    QString path = QLatin1String(member);
    for (const size_t index : indexes) {
        path += QStringLiteral("[%1]").arg(index);
    }
    return path;
}

void check_keymap(const ordered_json& layout)
{
    require_list(layout, QStringLiteral("layout"), "a list of layers");
    for (size_t l = 0; l < layout.size(); ++l) {
        require_list(layout[l], index_path("layout", {l}), "a list of rows");
        for (size_t r = 0; r < layout[l].size(); ++r) {
            require_list(layout[l][r], index_path("layout", {l, r}), "a list of keycodes");
            for (size_t c = 0; c < layout[l][r].size(); ++c) {
                require_keycode(layout[l][r][c], index_path("layout", {l, r, c}));
            }
        }
    }
}

void check_encoders(const ordered_json& encoder_layout)
{
    require_list(encoder_layout, QStringLiteral("encoder_layout"), "a list of layers");
    for (size_t l = 0; l < encoder_layout.size(); ++l) {
        const ordered_json& layer = encoder_layout[l];
        require_list(layer, index_path("encoder_layout", {l}), "a list of encoders");
        for (size_t e = 0; e < layer.size(); ++e) {
            const QString where = index_path("encoder_layout", {l, e});
            if (!layer[e].is_array() || layer[e].size() != 2) {
                throw Error(QStringLiteral("%1 in the layout file must be a pair [clockwise, counter-clockwise], "
                                           "not %2")
                                .arg(where, json_text(layer[e])));
            }
            require_keycode(layer[e][0], index_path("encoder_layout", {l, e, 0}));
            require_keycode(layer[e][1], index_path("encoder_layout", {l, e, 1}));
        }
    }
}

void check_layout_options(const ordered_json& options)
{
    const bool in_range = options.is_number_unsigned() ? options.get<uint64_t>() <= 0xFFFFFFFFu
                                                       : options.is_number_integer() && options.get<int64_t>() >= -1 &&
                                                             options.get<int64_t>() <= 0xFFFFFFFF;
    if (!in_range) {
        throw Error(QStringLiteral("layout_options in the layout file must be a 32-bit unsigned integer or -1, not %1")
                        .arg(json_text(options)));
    }
}

// The macros a restore would write, as actions (unknown tags skipped); their
// buffer image must be possible in the keyboard's macro format.
void check_macros(const ordered_json& macros, const Keyboard& keyboard)
{
    if (!macros.is_array()) {
        return;
    }
    std::vector<Macro> all;
    for (const ordered_json& forms : macros) {
        try {
            all.push_back(restore_macro_actions(forms));
        } catch (const Error& e) {
            throw Error(QStringLiteral("macro %1 in the layout file: %2").arg(all.size()).arg(e.message()));
        }
    }
    all.resize(static_cast<size_t>(std::max(keyboard.macro_count, 0)));
    keyboard.macros_serialize(all);
}

// Parses the elements a table restore would write, and writes nothing.
template <typename Parse>
void check_table(const ordered_json& data, const char* section, int count, Parse parse)
{
    dynamic_table::restore(data, section, count, parse, [](int, const auto&) {});
}

// The settings id a member name gives: a decimal integer.
int setting_id(const std::string& name)
{
    bool ok = false;
    const int id = QString::fromStdString(name).toInt(&ok, 10);
    if (!ok) {
        throw Error(QStringLiteral("settings member \"%1\" in the layout file is not a setting id")
                        .arg(QString::fromStdString(name)));
    }
    return id;
}

// The settings a restore writes: those the settings definition knows and the
// keyboard lists, with their values in file order.
std::vector<std::pair<int, int64_t>> settings_to_write(const ordered_json& settings, const Keyboard& keyboard)
{
    if (!settings.is_object()) {
        throw Error(QStringLiteral("settings in the layout file must be an object, not %1").arg(json_text(settings)));
    }
    const auto definition = QmkSettingsDefinition::current();
    std::vector<std::pair<int, int64_t>> out;
    for (const auto& [name, value] : settings.items()) {
        const int id = setting_id(name);
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX)) {
            throw Error(QStringLiteral("settings member \"%1\" in the layout file must be an integer, not %2")
                            .arg(QString::fromStdString(name), json_text(value)));
        }
        if (!definition->is_qsid_supported(id) || !keyboard.supported_settings.count(id)) {
            continue;
        }
        try {
            definition->qsid_serialize(id, value.get<int64_t>());
        } catch (const Error& e) {
            throw Error(QStringLiteral("settings member \"%1\" in the layout file: %2")
                            .arg(QString::fromStdString(name), e.message()));
        }
        out.emplace_back(id, value.get<int64_t>());
    }
    return out;
}

const ordered_json& member_or(const ordered_json& document, const char* name, const ordered_json& fallback)
{
    const auto member = document.find(name);
    return member == document.end() ? fallback : *member;
}

QString normalised(const ordered_json& code)
{
    return Keycode::normalize(QString::fromStdString(code.get<std::string>()));
}

// The dynamic table elements of a file with every keycode string in its
// canonical form under the current keycode table, as the keymap's are: the
// connection then holds what the keyboard holds, and another spelling of a
// held keycode is no change. Tap dance and combo elements are lists whose
// first `keycodes` items are keycodes; key override elements are objects
// with keycodes under `names`. Anything of another shape is left for the
// table's own checks.
ordered_json normalised_list_elements(const ordered_json& data, size_t keycodes)
{
    ordered_json out = data;
    for (ordered_json& element : out) {
        for (size_t i = 0; element.is_array() && i < std::min(keycodes, element.size()); ++i) {
            if (element[i].is_string()) {
                element[i] = normalised(element[i]).toStdString();
            }
        }
    }
    return out;
}

ordered_json normalised_object_elements(const ordered_json& data, std::initializer_list<const char*> names)
{
    ordered_json out = data;
    for (ordered_json& element : out) {
        for (const char* name : names) {
            if (element.is_object() && element.contains(name) && element[name].is_string()) {
                element[name] = normalised(element[name]).toStdString();
            }
        }
    }
    return out;
}

const ordered_json EMPTY_LIST = ordered_json::array();
const ordered_json EMPTY_OBJECT = ordered_json::object();

} // namespace

ordered_json parse_layout_file(const QByteArray& data)
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), static_cast<int>(data.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        throw Error("the layout file is not UTF-8 text");
    }
    ordered_json document;
    try {
        document = ordered_json::parse(data.constData(), data.constData() + data.size());
    } catch (const ordered_json::exception& e) {
        QString detail = QString::fromUtf8(e.what());
        // nlohmann starts its messages with "[json.exception.<kind>.<id>] ".
        if (detail.startsWith(QLatin1Char('[')) && detail.indexOf(QLatin1String("] ")) > 0) {
            detail = detail.mid(detail.indexOf(QLatin1String("] ")) + 2);
        }
        throw Error(QStringLiteral("the layout file is not valid JSON: %1").arg(detail));
    }
    if (!document.is_object()) {
        throw Error("the layout file does not hold a JSON object");
    }
    return document;
}

ordered_json ProtocolLayoutFile::uid_value() const
{
    return keyboard_id ? ordered_json(*keyboard_id) : ABSENT;
}

QByteArray ProtocolLayoutFile::save_layout() const
{
    ordered_json document = ordered_json::object();
    document["version"] = LAYOUT_FILE_VERSION;
    document["uid"] = uid_value();

    ordered_json keymap = ordered_json::array();
    for (int l = 0; l < layers; ++l) {
        ordered_json layer = ordered_json::array();
        for (int r = 0; r < rows; ++r) {
            ordered_json row = ordered_json::array();
            for (int c = 0; c < cols; ++c) {
                row.push_back(keycode_or_absent(layout, {l, r, c}));
            }
            layer.push_back(std::move(row));
        }
        keymap.push_back(std::move(layer));
    }
    document["layout"] = std::move(keymap);

    ordered_json encoders = ordered_json::array();
    for (int l = 0; l < layers; ++l) {
        ordered_json layer = ordered_json::array();
        for (int e = 0; e < encoder_count; ++e) {
            layer.push_back(ordered_json::array(
                {keycode_or_absent(encoder_layout, {l, e, 0}), keycode_or_absent(encoder_layout, {l, e, 1})}));
        }
        encoders.push_back(std::move(layer));
    }
    document["encoder_layout"] = std::move(encoders);

    document["layout_options"] = layout_options;
    document["macro"] = keyboard().save_macro();
    document["kelo_protocol"] = kelo_protocol;
    document["via_protocol"] = via_protocol;
    document["tap_dance"] = keyboard().save_tap_dance();
    document["combo"] = keyboard().save_combo();
    document["key_override"] = keyboard().save_key_override();

    ordered_json saved_settings = ordered_json::object();
    for (const auto& [qsid, value] : keyboard().settings) {
        saved_settings[std::to_string(qsid)] = value;
    }
    document["settings"] = std::move(saved_settings);

    return QByteArray::fromStdString(document.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

void ProtocolLayoutFile::check_layout_document(const ordered_json& document) const
{
    if (!document.is_object()) {
        throw Error("the layout file does not hold a JSON object");
    }
    check_keymap(required_member(document, "layout"));
    check_encoders(required_member(document, "encoder_layout"));
    check_layout_options(required_member(document, "layout_options"));

    const Keyboard& kb = keyboard();
    check_macros(member_or(document, "macro", EMPTY_LIST), kb);
    check_table(member_or(document, "tap_dance", EMPTY_LIST), "tap_dance", kb.tap_dance_count, TapDanceEntry::restore);
    check_table(member_or(document, "combo", EMPTY_LIST), "combo", kb.combo_count, ComboEntry::restore);
    check_table(member_or(document, "key_override", EMPTY_LIST), "key_override", kb.key_override_count,
                [](const ordered_json& element, int index) {
                    KeyOverrideEntry entry;
                    entry.restore(element, index);
                    return entry;
                });
    settings_to_write(member_or(document, "settings", EMPTY_OBJECT), kb);
}

bool ProtocolLayoutFile::layout_document_matches(const ordered_json& document) const
{
    const auto uid = document.find("uid");
    return uid != document.end() && uid->is_number_integer() && *uid == uid_value();
}

void ProtocolLayoutFile::restore_layout(const QByteArray& data)
{
    restore_layout_document(parse_layout_file(data));
}

void ProtocolLayoutFile::restore_layout_document(const ordered_json& document)
{
    check_layout_document(document);
    Keyboard& kb = keyboard();

    const ordered_json& keymap = document.at("layout");
    for (size_t l = 0; l < keymap.size(); ++l) {
        for (size_t r = 0; r < keymap[l].size(); ++r) {
            for (size_t c = 0; c < keymap[l][r].size(); ++c) {
                const ordered_json& entry = keymap[l][r][c];
                const KeymapKey key{static_cast<int>(l), static_cast<int>(r), static_cast<int>(c)};
                if (is_absent(entry) || !layout.count(key)) {
                    continue;
                }
                kb.set_key(std::get<0>(key), std::get<1>(key), std::get<2>(key), normalised(entry));
            }
        }
    }

    const ordered_json& encoders = document.at("encoder_layout");
    for (size_t l = 0; l < encoders.size(); ++l) {
        for (size_t e = 0; e < encoders[l].size(); ++e) {
            for (int direction = 0; direction < 2; ++direction) {
                const ordered_json& entry = encoders[l][e][static_cast<size_t>(direction)];
                const KeymapKey key{static_cast<int>(l), static_cast<int>(e), direction};
                if (is_absent(entry) || !encoder_layout.count(key)) {
                    continue;
                }
                kb.set_encoder(std::get<0>(key), std::get<1>(key), direction, normalised(entry));
            }
        }
    }

    // -1 says the file's keyboard had no layout options: there is nothing to
    // put on this one (and -1 is no value a keyboard can hold).
    if (const int64_t options = document.at("layout_options").get<int64_t>(); options != -1) {
        kb.set_layout_options(options);
    }

    kb.restore_macros(member_or(document, "macro", EMPTY_LIST));
    kb.restore_tap_dance(normalised_list_elements(member_or(document, "tap_dance", EMPTY_LIST), 4));
    kb.restore_combo(normalised_list_elements(member_or(document, "combo", EMPTY_LIST), 5));
    kb.restore_key_override(
        normalised_object_elements(member_or(document, "key_override", EMPTY_LIST), {"trigger", "replacement"}));
    // Settings are sent whether or not they changed: the copy of a setting
    // can be older than the keyboard's value.
    for (const auto& [qsid, value] : settings_to_write(member_or(document, "settings", EMPTY_OBJECT), kb)) {
        kb.qmk_settings_set(qsid, value);
    }
}

void ProtocolLayoutFile::reset()
{
    const QByteArray reply = send(QByteArray(1, static_cast<char>(CMD_VIA_JUMP_TO_BOOTLOADER)), 1);
    if (reply.isEmpty() || static_cast<uint8_t>(reply[0]) != CMD_VIA_JUMP_TO_BOOTLOADER) {
        throw Error("the keyboard refused to jump to the bootloader");
    }
    if (dev) {
        dev->close();
    }
    dev = nullptr;
}

} // namespace kelo
