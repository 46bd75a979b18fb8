/*
 * Holds the values behind a definition's keyboard-specific menus and moves them between the
 * keyboard, the held copy and JSON. A reload parses the menus and fills values_ by address;
 * value() then serves the UI, the show conditions and the layout file from that copy without
 * asking the keyboard. A write goes to the keyboard first, then into the copy, and marks its
 * channel, and save_custom_values later turns the marks into save requests. JSON is converted and
 * checked by value_from_json, which plan_restore uses to check a whole layout-file member before
 * anything is written.
 */
#include "core/protocol/protocol_custom_menus.h"

#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/via_features.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <QDebug>

#include <string>

namespace kelo {

namespace {

using nlohmann::ordered_json;

// Byte 0 of a reply to a request the firmware does not serve.
constexpr uint8_t UNHANDLED = 0xFF;

// Fills from the last byte backwards while shifting value down. With value 300 and size 2, the
// last byte gets 0x2C, the shift leaves 1, and the result is 01 2C. Bits that do not fit in size
// bytes are dropped, so callers check the range first.
QByteArray big_endian(int value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// Being noreturn, it can end a switch case in value_from_json without a break or return after it.
[[noreturn]] void bad_value(const CustomControl& control, const QString& what, const ordered_json& json)
{
    std::string text = json.dump();
    // A layout file can hold a large array or object here; the cut keeps the message short enough
    // to show.
    if (text.size() > 40)
        text = text.substr(0, 40) + "...";
    throw Error(QStringLiteral("via_custom member %1 must be %2, not %3")
                    .arg(control.name, what, QString::fromStdString(text)));
}

} // namespace

bool ProtocolCustomMenus::speaks_custom_values() const
{
    return stock_via_at_least(link_.kelo_protocol(), link_.via_protocol(), VIA_PROTOCOL_CUSTOM_VALUES);
}

// Returns the leading bytes of the stored value, as many as this control takes. If a two-byte and
// a one-byte control share an address holding AA FF, the first gets AA FF and the second AA. A
// stored value shorter than the control needs counts as absent, so callers can index up to
// value_size() bytes.
std::optional<QByteArray> ProtocolCustomMenus::value(const CustomControl& control) const
{
    if (!control.readable())
        return std::nullopt;
    const auto it = values_.find(control.address());
    if (it == values_.end() || it->second.size() < control.value_size())
        return std::nullopt;
    return it->second.left(control.value_size());
}

int64_t ProtocolCustomMenus::condition_value(const QString& name) const
{
    const auto [value_name, byte_index] = split_condition_name(name);
    // The whole name is tried against every control before the name split from its byte index, so
    // a control whose name happens to look like an indexed one still wins. The byte index is
    // passed on only for the split name; a match on the whole name gives the number of all its
    // bytes.
    for (const QString& candidate : {name, value_name}) {
        for (const CustomControl& control : menus_.controls) {
            if (control.name != candidate)
                continue;
            // A matching control without a value does not end the search; a later control of the
            // same name may still have one.
            if (const std::optional<QByteArray> bytes = value(control))
                return custom_value_number(*bytes, candidate == name ? std::nullopt : byte_index);
        }
    }
    return 0;
}

// Conditions are joined by "and": the first that fails hides the control, and a control without
// conditions is shown. The lookup reads the held copy, so the answer can change after each write
// or reload.
bool ProtocolCustomMenus::shown(const CustomControl& control) const
{
    const auto lookup = [this](const QString& name) { return condition_value(name); };
    for (const ShowIf& condition : control.conditions) {
        if (!condition.evaluate(lookup))
            return false;
    }
    return true;
}

void ProtocolCustomMenus::reload_custom_menus(const std::optional<ordered_json>& definition)
{
    // The old menus, values and channel marks go before the early returns below, so neither a
    // definition without menus nor a keyboard that cannot serve them keeps state from the previous
    // one.
    menus_ = definition ? parse_custom_menus(*definition) : CustomMenus{};
    values_.clear();
    unsaved_channels_.clear();
    for (const QString& problem : menus_.problems)
        qWarning().noquote() << QStringLiteral("Keyboard menu left out: %1").arg(problem);
    if (menus_.empty())
        return;
    // The parsed menus stay in menus_ here, while available() is false and no value is requested.
    if (!speaks_custom_values()) {
        qInfo().noquote() << QStringLiteral("The definition has %1 keyboard-specific menu(s), which need stock "
                                            "firmware of VIA protocol %2 or later; they are not offered")
                                 .arg(menus_.menus.size())
                                 .arg(VIA_PROTOCOL_CUSTOM_VALUES);
        return;
    }
    reload_custom_values();
}

// Returns no value when the firmware answers that it does not serve the address; the caller stores
// the result.
std::optional<QByteArray> ProtocolCustomMenus::read_value(const CustomControl& control)
{
    Request request{CMD_VIA_CUSTOM_GET_VALUE};
    request.bytes(control.address());
    const Reply reply(link_.send(request, PROTOCOL_RETRIES));
    if (reply.u8(0) == UNHANDLED)
        return std::nullopt;
    // The reply repeats the command and the address before the value. With an address of two
    // bytes, channel and value id, the value starts at byte 3.
    return reply.bytes(1 + static_cast<int>(control.address().size()), control.value_size());
}

void ProtocolCustomMenus::reload_custom_values(std::optional<int> channel)
{
    if (!speaks_custom_values())
        return;
    std::set<CustomAddress> asked;
    for (const CustomControl& control : menus_.controls) {
        if (!control.readable() || (channel && control.channel != *channel))
            continue;
        const CustomAddress address = control.address();
        // The widest control of an address decides how much is read.
        int size = 0;
        for (const CustomControl& other : menus_.controls) {
            if (other.readable() && other.address() == address)
                size = std::max(size, other.value_size());
        }
        if (!asked.insert(address).second || size != control.value_size())
            continue;
        // A value the keyboard no longer serves is removed, not kept from an earlier read, so
        // value() reports it as absent and set_custom_value refuses to write it.
        if (std::optional<QByteArray> bytes = read_value(control))
            values_[address] = *bytes;
        else
            values_.erase(address);
    }
    link_.notifier().notify(KeyboardSection::CustomValues);
}

void ProtocolCustomMenus::set_custom_value(const CustomControl& control, const QByteArray& value)
{
    // The parameter hides the method of the same name, hence this->. An absent value also covers
    // buttons and labels, which are not readable.
    const std::optional<QByteArray> current = this->value(control);
    if (!current)
        throw Error(QStringLiteral("the keyboard does not serve the value %1").arg(control.name));
    if (value.size() != control.value_size())
        throw Error(QStringLiteral("the value %1 takes %2 bytes, not %3")
                        .arg(control.name)
                        .arg(control.value_size())
                        .arg(value.size()));
    if (*current == value)
        return;
    Request request{CMD_VIA_CUSTOM_SET_VALUE};
    request.bytes(control.address()).bytes(value);
    // The copy and the channel mark change after the send, so a send that raises an error leaves
    // both as they were.
    link_.send(request, PROTOCOL_RETRIES);
    QByteArray& stored = values_[control.address()];
    // Overwrites the leading bytes and keeps the rest, which belong to a wider control at the same
    // address: writing 10 over AA FF leaves 10 FF. The check of current above guarantees that the
    // entry exists and is long enough.
    stored.replace(0, value.size(), value);
    unsaved_channels_.insert(control.channel);
    link_.notifier().notify(KeyboardSection::CustomValues);
}

// A button has no state, so neither the copy nor unsaved_channels_ changes and no notification
// follows.
void ProtocolCustomMenus::press_custom_button(const CustomControl& control)
{
    if (control.type != CustomControlType::Button)
        throw Error(QStringLiteral("%1 is not a button").arg(control.name));
    if (!speaks_custom_values())
        throw Error(QStringLiteral("this keyboard has no custom values"));
    Request request{CMD_VIA_CUSTOM_SET_VALUE};
    request.bytes(control.address()).bytes(control.press);
    link_.send(request, PROTOCOL_RETRIES);
}

void ProtocolCustomMenus::save_custom_values()
{
    // A channel is dropped after its save went out. If a send raises an error, that channel and
    // the ones after it stay marked for the next call.
    while (!unsaved_channels_.empty()) {
        const uint8_t channel = *unsaved_channels_.begin();
        link_.send(Request{CMD_VIA_CUSTOM_SAVE, channel}, PROTOCOL_RETRIES);
        unsaved_channels_.erase(unsaved_channels_.begin());
    }
}

// The inverse of value_from_json for controls that hold a value. Expects bytes as value() returns
// them, of the control's full size; the colour case indexes both bytes unchecked.
ordered_json ProtocolCustomMenus::value_to_json(const CustomControl& control, const QByteArray& value) const
{
    switch (control.type) {
    case CustomControlType::Keycode: {
        return link_.registry().serialize(static_cast<int>(custom_value_number(value))).toStdString();
    }
    case CustomControlType::Toggle:
        // Bytes that match neither on nor off also read as false.
        return value == control.on;
    case CustomControlType::Color:
        return ordered_json::array({static_cast<uint8_t>(value[0]), static_cast<uint8_t>(value[1])});
    default:
        return custom_value_number(value);
    }
}

// Checks the JSON type before each get, since get on a wrong type would raise the JSON library's
// own error, which does not name the control.
QByteArray ProtocolCustomMenus::value_from_json(const CustomControl& control, const ordered_json& json) const
{
    switch (control.type) {
    case CustomControlType::Keycode: {
        if (!json.is_string())
            bad_value(control, QStringLiteral("a keycode"), json);
        int code = 0;
        try {
            code = link_.registry().deserialize(QString::fromStdString(json.get<std::string>()), true);
        } catch (const std::exception&) {
            // Replaces the registry's error with one that names the control and shows the rejected
            // text.
            bad_value(control, QStringLiteral("a keycode"), json);
        }
        return big_endian(code, 2);
    }
    case CustomControlType::Range:
        // The comparison is made in 64 bits, before the narrowing to int below, so a huge number
        // cannot wrap into the range.
        if (!json.is_number_integer() || json.get<int64_t>() < control.minimum || json.get<int64_t>() > control.maximum)
            bad_value(control, QStringLiteral("a number from %1 to %2").arg(control.minimum).arg(control.maximum),
                      json);
        return big_endian(json.get<int>(), control.value_size());
    case CustomControlType::Toggle:
        if (!json.is_boolean())
            bad_value(control, QStringLiteral("true or false"), json);
        return json.get<bool>() ? control.on : control.off;
    case CustomControlType::Dropdown:
        for (const auto& [label, number] : control.choices) {
            if (json.is_number_integer() && json.get<int64_t>() == number)
                return big_endian(number, 1);
        }
        // Reached when no choice has the number, or when the JSON is not an integer at all.
        bad_value(control, QStringLiteral("one of the choices' values"), json);
    case CustomControlType::Color:
        if (!json.is_array() || json.size() != 2 || !json[0].is_number_integer() || !json[1].is_number_integer() ||
            json[0].get<int64_t>() < 0 || json[0].get<int64_t>() > 255 || json[1].get<int64_t>() < 0 ||
            json[1].get<int64_t>() > 255)
            bad_value(control, QStringLiteral("[hue, saturation] from 0 to 255"), json);
        // Hue becomes the high byte: [170, 255] gives 0xAAFF, sent as AA FF.
        return big_endian(json[0].get<int>() << 8 | json[1].get<int>(), 2);
    default:
        bad_value(control, QStringLiteral("a value (a button or label holds none)"), json);
    }
}

ordered_json ProtocolCustomMenus::save_custom() const
{
    ordered_json values = ordered_json::object();
    for (const CustomControl& control : menus_.controls) {
        const std::string name = control.name.toStdString();
        // Controls may share a name; the first that has a value fills the member, and later ones
        // are skipped.
        if (values.contains(name))
            continue;
        if (const std::optional<QByteArray> bytes = value(control))
            values[name] = value_to_json(control, *bytes);
    }
    return values;
}

// Sends nothing. A value that does not fit raises an error here, before the caller has written
// anything. The returned indexes refer to the current menus_.controls and lose their meaning once
// the menus are reloaded.
std::vector<std::pair<int, QByteArray>> ProtocolCustomMenus::plan_restore(const ordered_json& member,
                                                                          QStringList& notices) const
{
    if (!member.is_object())
        throw Error(QStringLiteral("via_custom in the layout file must be an object"));
    std::vector<std::pair<int, QByteArray>> writes;
    QStringList left_out;
    for (const auto& [name, json] : member.items()) {
        const QString qname = QString::fromStdString(name);
        int index = -1;
        for (size_t i = 0; i < menus_.controls.size(); ++i) {
            if (menus_.controls[i].name == qname && menus_.controls[i].readable()) {
                index = static_cast<int>(i);
                break;
            }
        }
        // The index test must come first, as it guards the array access at the end. Names left out
        // are not converted, so a misfitting value under such a name raises no error.
        if (index < 0 || !available() || !value(menus_.controls[static_cast<size_t>(index)])) {
            left_out << qname;
            continue;
        }
        writes.emplace_back(index, value_from_json(menus_.controls[static_cast<size_t>(index)], json));
    }
    if (!left_out.isEmpty())
        notices << QStringLiteral("via_custom: %1 values this keyboard's menus do not offer left out (%2)")
                       .arg(left_out.size())
                       .arg(left_out.join(QStringLiteral(", ")));
    return writes;
}

} // namespace kelo
