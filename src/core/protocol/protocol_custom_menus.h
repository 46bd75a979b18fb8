#pragma once

#include "core/definition/custom_menu.h"
#include "core/protocol/keyboard_link.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kelo {

// The keyboard-specific menus of a VIA v3 definition and the custom values
// they show. Values travel as custom values of stock firmware from VIA 12 on:
//
//     get   08 channel value-id extra...        → the value after the extra bytes
//     set   07 channel value-id extra... value
//     save  09 channel                          (once per channel after changes)
//
// A keyboard that does not serve a value answers byte 0 = 0xFF; such a value
// stays absent and nothing is written to it. Controls the menu parser did not
// understand are not in menus() at all, so nothing is ever sent for them.
// Values are held as the bytes the keyboard sent, keyed by address (channel,
// value id, extra bytes); controls of the same address share one value.
class ProtocolCustomMenus {
public:
    explicit ProtocolCustomMenus(KeyboardLink& link) : link_(link) {}

    // The menus of the definition, whether or not the keyboard can serve them.
    const CustomMenus& menus() const { return menus_; }
    // True when the menus are offered: the definition has some and the
    // keyboard speaks custom values.
    bool available() const { return !menus_.empty() && speaks_custom_values(); }

    // The value of a control, absent until read, when the keyboard does not
    // serve it, or for controls that hold none (buttons, labels).
    std::optional<QByteArray> value(const CustomControl& control) const;
    // The value a condition name stands for (0 when no control reads it).
    int64_t condition_value(const QString& name) const;
    // Whether every condition of the control holds now.
    bool shown(const CustomControl& control) const;

    // Parses the menus of `definition` and reads every value they show from
    // a keyboard that speaks custom values (each address once).
    void reload_custom_menus(const std::optional<nlohmann::ordered_json>& definition);
    // Reads the values again (only those of `channel` when given).
    void reload_custom_values(std::optional<int> channel = std::nullopt);

    // Writes one value (its size must be the control's) when it differs from
    // the copy, and remembers its channel for the next save. Raises an error
    // for a value the keyboard does not serve or of the wrong size.
    void set_custom_value(const CustomControl& control, const QByteArray& value);
    // Sends a button's value.
    void press_custom_button(const CustomControl& control);
    // Asks the keyboard to keep its values: one save for each channel written
    // since the last save.
    void save_custom_values();

    // The values as layout files and `kelo-cli dump` hold them: name → value
    // (a keycode string, a number, true/false for a toggle, [hue, saturation]
    // for a colour), for every value the keyboard served. Names are taken
    // once, by their first control.
    nlohmann::ordered_json save_custom() const;
    // The bytes of `json` for `control`; raises an error naming the value
    // when the JSON does not fit the control.
    QByteArray value_from_json(const CustomControl& control, const nlohmann::ordered_json& json) const;
    // What a restore of a layout file's via_custom member writes: (index into
    // menus().controls, value) for each name the menus have and the keyboard
    // serves; the names left out are listed in `notices`. Raises an error for
    // a member that is not an object or a value that does not fit its control.
    std::vector<std::pair<int, QByteArray>> plan_restore(const nlohmann::ordered_json& member,
                                                         QStringList& notices) const;
    nlohmann::ordered_json value_to_json(const CustomControl& control, const QByteArray& value) const;

private:
    bool speaks_custom_values() const;
    std::optional<QByteArray> read_value(const CustomControl& control);

    KeyboardLink& link_;
    CustomMenus menus_;
    std::map<CustomAddress, QByteArray> values_;
    std::set<uint8_t> unsaved_channels_;
};

} // namespace kelo
