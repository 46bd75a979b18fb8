#pragma once

#include "core/definition/show_if.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo {

// The keyboard-specific menus of a VIA v3 definition: the objects of its
// "menus" list, each a page of titled sections holding controls bound to a
// custom value of the keyboard (channel, value id, extra bytes). The strings
// of that list name stock lighting and are not menus here.
//
//     CustomMenus menus = parse_custom_menus(definition);
//     for (const CustomControl& control : menus.controls) ...   // every control understood
//     menus.problems;                                             // what was left out, one line each

enum class CustomControlType { Keycode, Range, Toggle, Dropdown, Color, Button, Label };

// Where a custom value lives on the keyboard: the bytes of a request after
// the command (channel, value id, extra bytes).
using CustomAddress = QByteArray;

struct CustomControl {
    CustomControlType type = CustomControlType::Label;
    QString label;
    // Names the value for conditions and in layout files; never sent.
    QString name;
    uint8_t channel = 0;
    uint8_t value_id = 0;
    QByteArray extra;
    // Shown beside a range's number.
    QString unit;
    // Range bounds.
    int minimum = 0;
    int maximum = 255;
    // Toggle: the values sent for off and on.
    QByteArray off{1, '\0'};
    QByteArray on{1, '\1'};
    // Dropdown: label and value of each choice, in order.
    std::vector<std::pair<QString, int>> choices;
    // Button: the value a press sends.
    QByteArray press;
    // The condition of the control itself and those of every group around it:
    // the control is shown while all of them hold.
    std::vector<ShowIf> conditions;
    // Bytes of the value on the wire (0 for a label).
    int value_size() const;
    // Whether the keyboard is asked for the value when it opens.
    bool readable() const;
    CustomAddress address() const;
};

// A section or a nested group inside a menu: a title (empty for an untitled
// group), a condition, and its items in order.
struct CustomMenuItem {
    QString title;
    std::optional<ShowIf> condition;
    std::vector<CustomMenuItem> items;
    // Index into CustomMenus::controls for a control; -1 for a group.
    int control = -1;
};

struct CustomMenu {
    QString label;
    std::optional<ShowIf> condition;
    std::vector<CustomMenuItem> sections;
};

struct CustomMenus {
    std::vector<CustomMenu> menus;
    // Every control understood, in the order of the definition.
    std::vector<CustomControl> controls;
    // What was not understood and left out ("<menu> / <section> / <label>:
    // <why>"); nothing is ever sent for it.
    QStringList problems;

    bool empty() const { return menus.empty(); }
    // The first control with this name, or null.
    const CustomControl* find(const QString& name) const;
};

// Limits that keep a broken definition from making the program build
// thousands of widgets or send thousands of requests when a keyboard opens.
inline constexpr int CUSTOM_MENUS_MAX = 16;
inline constexpr int CUSTOM_CONTROLS_MAX = 1024;
inline constexpr int CUSTOM_MENU_MAX_DEPTH = 8;

// The menus of `document` (a definition): what is well formed is kept, the
// rest is listed in problems. Never throws for any JSON value.
CustomMenus parse_custom_menus(const nlohmann::ordered_json& document);

// The number a condition reads for a value: the bytes big-endian, or with
// ".N" one byte; 0 for bytes it does not have.
int64_t custom_value_number(const QByteArray& value, std::optional<int> byte_index = std::nullopt);

// Splits a condition name "id_x.1" into the value name and the byte index.
std::pair<QString, std::optional<int>> split_condition_name(const QString& name);

} // namespace kelo
