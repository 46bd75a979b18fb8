/*
 * Turns the "menus" list of a parsed definition into a tree of menus, sections and groups, plus
 * one flat list of controls that the tree refers to by index. parse_custom_menus gives each object
 * of the list to one Parser, whose menu() descends through item() to control() and collects
 * everything in a shared CustomMenus. Helpers throw Rejected on malformed input; the menu, group
 * or control being read catches it, adds a line to problems and is dropped, while its siblings go
 * on. The functions at the end serve later use of the result: value sizes, addresses, and the
 * numbers and names that conditions read.
 */
#include "core/definition/custom_menu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace kelo {

namespace {

using nlohmann::ordered_json;

// Request bytes ahead of the value: command, channel, value id.
constexpr int REQUEST_HEAD = 3;
// With the three head bytes this leaves 29 for the extra bytes and the value together.
constexpr int REPORT_SIZE = 32;

// Carries only the reason; the catching Parser method knows the path and puts it in front. It has
// no base class, so a helper that throws it must be called inside one of the Parser's try blocks,
// or parsing would no longer keep its promise not to throw.
struct Rejected {
    QString reason;
};

// A missing member and one of another type both give an empty string, so a bad label or unit is no
// ground for rejection.
QString text_of(const ordered_json& object, const char* member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

int byte_value(const ordered_json& value, const char* what)
{
    // The type test must come first, since get() on a text would throw the JSON library's own
    // exception instead of Rejected. 1.0 is refused as well: it is stored as a floating-point
    // number.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 255)
        throw Rejected{QStringLiteral("%1 is not a number from 0 to 255").arg(QString::fromLatin1(what))};
    return static_cast<int>(value.get<int64_t>());
}

// A toggle's off or on value: a number (one byte) or a list of bytes.
QByteArray toggle_value(const ordered_json& value)
{
    // 5 becomes the single byte 05, and [1, 0] becomes 01 00.
    QByteArray bytes;
    if (value.is_array()) {
        // Eight bytes is also the most that custom_value_number reads into its result.
        if (value.empty() || value.size() > 8)
            throw Rejected{QStringLiteral("a toggle value must hold 1 to 8 bytes")};
        for (const ordered_json& byte : value)
            bytes.append(static_cast<char>(byte_value(byte, "a toggle byte")));
        return bytes;
    }
    bytes.append(static_cast<char>(byte_value(value, "a toggle value")));
    return bytes;
}

// No showIf is fine and means no condition. One that is present but unusable rejects its owner,
// which would otherwise be shown unconditionally.
std::optional<ShowIf> condition_of(const ordered_json& object)
{
    const auto it = object.find("showIf");
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        throw Rejected{QStringLiteral("its showIf is not a text")};
    QString error;
    std::optional<ShowIf> condition = ShowIf::parse(QString::fromStdString(it->get<std::string>()), &error);
    if (!condition)
        throw Rejected{QStringLiteral("its showIf does not parse (%1)").arg(error)};
    return condition;
}

CustomControlType control_type(const ordered_json& object)
{
    static const std::pair<const char*, CustomControlType> types[] = {
        {"keycode", CustomControlType::Keycode}, {"range", CustomControlType::Range},
        {"toggle", CustomControlType::Toggle},   {"dropdown", CustomControlType::Dropdown},
        {"color", CustomControlType::Color},     {"button", CustomControlType::Button},
        {"label", CustomControlType::Label},
    };
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        throw Rejected{QStringLiteral("it has no type")};
    // The names are compared exactly, including case.
    for (const auto& [name, value] : types) {
        if (*type == name)
            return value;
    }
    throw Rejected{QStringLiteral("its type \"%1\" is unknown").arg(QString::fromStdString(type->get<std::string>()))};
}

// Needs control.type to be set already, because it decides what the options mean. Keycode, color
// and label controls ignore any options they have.
void read_options(const ordered_json& object, CustomControl& control)
{
    const auto it = object.find("options");
    const bool has = it != object.end();
    switch (control.type) {
    case CustomControlType::Range:
        // The size is checked before the elements are indexed, as indexing a const JSON array past
        // its end is undefined.
        if (!has || !it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
            !(*it)[1].is_number_integer())
            throw Rejected{QStringLiteral("a range needs options [minimum, maximum]")};
        if ((*it)[0].get<int64_t>() < 0 || (*it)[1].get<int64_t>() > 0xFFFF || (*it)[0] > (*it)[1])
            throw Rejected{QStringLiteral("its bounds are not within 0 to 65535 in order")};
        control.minimum = static_cast<int>((*it)[0].get<int64_t>());
        control.maximum = static_cast<int>((*it)[1].get<int64_t>());
        break;
    case CustomControlType::Toggle:
        // Without options a toggle keeps the defaults of CustomControl, one byte 0 for off and one
        // byte 1 for on.
        if (has) {
            if (!it->is_array() || it->size() != 2)
                throw Rejected{QStringLiteral("a toggle's options must be [off, on]")};
            control.off = toggle_value((*it)[0]);
            control.on = toggle_value((*it)[1]);
            // value_size() reports the length of `on` for both states, so off must be as long: [0,
            // [0, 1]] is refused. Equal values would leave the two states impossible to tell
            // apart.
            if (control.off.size() != control.on.size() || control.off == control.on)
                throw Rejected{QStringLiteral("a toggle's off and on must differ and be as long")};
        }
        break;
    case CustomControlType::Dropdown:
        // At most 256 options keeps the last position at 255, so a position used as a value still
        // fits in one byte.
        if (!has || !it->is_array() || it->empty() || it->size() > 256)
            throw Rejected{QStringLiteral("a dropdown needs 1 to 256 options")};
        for (size_t i = 0; i < it->size(); ++i) {
            const ordered_json& option = (*it)[i];
            if (option.is_string()) {
                // A bare text takes its place in the list as its value, whatever values its
                // neighbours name: ["Off", ["Slow", 5], "Fast"] gives 0, 5 and 2.
                control.choices.emplace_back(QString::fromStdString(option.get<std::string>()), static_cast<int>(i));
            } else if (option.is_array() && option.size() == 2 && option[0].is_string()) {
                control.choices.emplace_back(QString::fromStdString(option[0].get<std::string>()),
                                             byte_value(option[1], "a dropdown value"));
            } else {
                throw Rejected{QStringLiteral("dropdown option %1 is neither a text nor [text, value]").arg(i + 1)};
            }
        }
        break;
    case CustomControlType::Button:
        if (!has || !it->is_array() || it->size() != 1)
            throw Rejected{QStringLiteral("a button needs options [value]")};
        // The value may be a number or a list of 1 to 8 bytes, as for a toggle.
        control.press = toggle_value((*it)[0]);
        break;
    default:
        break;
    }
}

// Walks one document. The same instance must see all its menus, because over_limit_ counts across
// them, and the CustomMenus it fills must outlive it.
class Parser {
public:
    explicit Parser(CustomMenus& menus) : menus_(menus) {}

    void menu(const ordered_json& object, int index)
    {
        CustomMenu menu;
        menu.label = text_of(object, "label");
        // The index counts from 0 but is shown from 1, so an unlabelled entry at index 2 is called
        // "menu 3" in problems and as its label.
        const QString where = menu.label.isEmpty() ? QStringLiteral("menu %1").arg(index + 1) : menu.label;
        try {
            menu.condition = condition_of(object);
            const auto content = object.find("content");
            if (content == object.end() || !content->is_array())
                throw Rejected{QStringLiteral("it has no content list")};
            if (menu.label.isEmpty())
                menu.label = where;
            // Conditions that enclose the item being read, outermost first. The pointer to the
            // menu's own condition stays valid because `menu` is moved only after the loop.
            std::vector<const ShowIf*> around;
            if (menu.condition)
                around.push_back(&*menu.condition);
            for (size_t i = 0; i < content->size(); ++i) {
                if (std::optional<CustomMenuItem> section =
                        item((*content)[i], where, QStringLiteral("section %1").arg(i + 1), around, 1))
                    menu.sections.push_back(std::move(*section));
            }
        } catch (const Rejected& rejected) {
            problem(where, rejected.reason);
            return;
        }
        if (menus_.menus.size() >= CUSTOM_MENUS_MAX) {
            problem(where, QStringLiteral("more than %1 menus, not offered").arg(CUSTOM_MENUS_MAX));
            return;
        }
        menus_.menus.push_back(std::move(menu));
    }

    int over_limit() const { return over_limit_; }

private:
    void problem(const QString& where, const QString& reason)
    {
        menus_.problems << QStringLiteral("%1: %2").arg(where, reason);
    }

    // Reads a control or a group with everything below it; nullopt means it was left out and its
    // problem noted. `around` is a copy, so a condition added here reaches the items inside this
    // group but not its siblings. `fallback` serves only the path in problems; an unlabelled group
    // keeps an empty title.
    std::optional<CustomMenuItem> item(const ordered_json& object, const QString& parent, const QString& fallback,
                                       std::vector<const ShowIf*> around, int depth)
    {
        const QString label = object.is_object() ? text_of(object, "label") : QString();
        const QString where = parent + QStringLiteral(" / ") + (label.isEmpty() ? fallback : label);
        if (!object.is_object()) {
            problem(where, QStringLiteral("it is not an object"));
            return std::nullopt;
        }
        // Controls have a content list too, so the presence of "type" is what tells them from
        // groups.
        if (object.contains("type"))
            return control(object, where, around);
        CustomMenuItem group;
        group.title = label;
        try {
            // Sections are at depth 1, so a group at depth 8 is accepted and one at 9 is refused,
            // which also bounds the recursion. Controls have branched off above, so one directly
            // inside a group at depth 8 is still read.
            if (depth > CUSTOM_MENU_MAX_DEPTH)
                throw Rejected{QStringLiteral("groups nested deeper than %1 levels").arg(CUSTOM_MENU_MAX_DEPTH)};
            group.condition = condition_of(object);
            const auto content = object.find("content");
            if (content == object.end() || !content->is_array())
                throw Rejected{QStringLiteral("it has neither a type nor a content list")};
            // The group's own condition lives in `group`, which moves when it
            // is returned: the controls copy conditions, never point at them.
            ShowIf own;
            if (group.condition) {
                own = *group.condition;
                around.push_back(&own);
            }
            for (size_t i = 0; i < content->size(); ++i) {
                if (std::optional<CustomMenuItem> child =
                        item((*content)[i], where, QStringLiteral("item %1").arg(i + 1), around, depth + 1))
                    group.items.push_back(std::move(*child));
            }
        } catch (const Rejected& rejected) {
            problem(where, rejected.reason);
            return std::nullopt;
        }
        // A group whose items were all rejected is still returned, with an empty list.
        return group;
    }

    std::optional<CustomMenuItem> control(const ordered_json& object, const QString& where,
                                          const std::vector<const ShowIf*>& around)
    {
        // Checked before anything is read, so controls past the limit are counted but not
        // examined. Only the first gets a line here; parse_custom_menus adds the total, so 1030
        // controls give this line and one saying that 6 are left out.
        if (static_cast<int>(menus_.controls.size()) >= CUSTOM_CONTROLS_MAX) {
            ++over_limit_;
            if (over_limit_ == 1)
                problem(where, QStringLiteral("more than %1 controls; this one and every later one are left out")
                                   .arg(CUSTOM_CONTROLS_MAX));
            return std::nullopt;
        }
        CustomControl control;
        try {
            control.type = control_type(object);
            control.label = text_of(object, "label");
            control.unit = text_of(object, "unit");
            const auto content = object.find("content");
            // ["id_x", 3, 1, 7] gives the name id_x, channel 3, value id 1 and the extra byte 07.
            if (content == object.end() || !content->is_array() || content->size() < 3 || !(*content)[0].is_string())
                throw Rejected{QStringLiteral("its content is not [name, channel, value id, ...]")};
            control.name = QString::fromStdString((*content)[0].get<std::string>());
            if (control.name.isEmpty())
                throw Rejected{QStringLiteral("its value has no name")};
            control.channel = static_cast<uint8_t>(byte_value((*content)[1], "its channel"));
            control.value_id = static_cast<uint8_t>(byte_value((*content)[2], "its value id"));
            for (size_t i = 3; i < content->size(); ++i)
                control.extra.append(static_cast<char>(byte_value((*content)[i], "an extra byte")));
            read_options(object, control);
            // Copied from the outermost inwards, with the control's own condition last.
            for (const ShowIf* condition : around)
                control.conditions.push_back(*condition);
            if (std::optional<ShowIf> own = condition_of(object))
                control.conditions.push_back(std::move(*own));
            const int size =
                std::max(control.value_size(),
                         control.type == CustomControlType::Button ? static_cast<int>(control.press.size()) : 0);
            // A two-byte value leaves room for 27 extra bytes: 3 + 27 + 2 = 32 passes, and one
            // more is refused.
            if (REQUEST_HEAD + control.extra.size() + size > REPORT_SIZE)
                throw Rejected{QStringLiteral("its request does not fit in one report")};
        } catch (const Rejected& rejected) {
            problem(where, rejected.reason);
            return std::nullopt;
        }
        CustomMenuItem item;
        item.title = control.label;
        // Taken before the push_back, when the size equals the index the control is about to get.
        // Rejected controls returned earlier, so they use up no index.
        item.control = static_cast<int>(menus_.controls.size());
        menus_.controls.push_back(std::move(control));
        return item;
    }

    CustomMenus& menus_;
    int over_limit_ = 0;
};

} // namespace

// Relies on the fields read_options filled in. A range goes by its maximum alone: 255 fits one
// byte, 256 makes every value of that control two bytes.
int CustomControl::value_size() const
{
    switch (type) {
    case CustomControlType::Keycode:
    case CustomControlType::Color:
        return 2;
    case CustomControlType::Range:
        return maximum > 255 ? 2 : 1;
    case CustomControlType::Toggle:
        return static_cast<int>(on.size());
    case CustomControlType::Dropdown:
        return 1;
    case CustomControlType::Button:
        return static_cast<int>(press.size());
    case CustomControlType::Label:
        return 0;
    }
    return 0;
}

bool CustomControl::readable() const
{
    return type != CustomControlType::Button && type != CustomControlType::Label;
}

// Channel 3, value id 1 and extra byte 07 give 03 01 07, so the length varies with the extra
// bytes.
CustomAddress CustomControl::address() const
{
    CustomAddress address;
    address.append(static_cast<char>(channel));
    address.append(static_cast<char>(value_id));
    address.append(extra);
    return address;
}

// Parsing does not require unique names, so a later control with a repeated name cannot be reached
// here. The pointer goes into `controls` and is invalid once that vector reallocates.
const CustomControl* CustomMenus::find(const QString& name) const
{
    for (const CustomControl& control : controls) {
        if (control.name == name)
            return &control;
    }
    return nullptr;
}

CustomMenus parse_custom_menus(const ordered_json& document)
{
    CustomMenus menus;
    // A document without a menus list is not an error: the result is empty and has no problem
    // line.
    if (!document.is_object())
        return menus;
    const auto list = document.find("menus");
    if (list == document.end() || !list->is_array())
        return menus;
    Parser parser(menus);
    for (size_t i = 0; i < list->size(); ++i) {
        const ordered_json& entry = (*list)[i];
        // Stock names are passed over silently but still count, so "menu 3" is the third entry of
        // the list, not the third object.
        if (entry.is_object())
            parser.menu(entry, static_cast<int>(i));
        else if (!entry.is_string())
            menus.problems << QStringLiteral("menu %1: it is neither a stock menu name nor a menu").arg(i + 1);
    }
    if (parser.over_limit() > 0)
        menus.problems << QStringLiteral("%1 controls past the first %2 are left out")
                              .arg(parser.over_limit())
                              .arg(CUSTOM_CONTROLS_MAX);
    return menus;
}

int64_t custom_value_number(const QByteArray& value, std::optional<int> byte_index)
{
    // For the bytes 01 2C, index 1 gives 44 and index 2 gives 0.
    if (byte_index)
        return *byte_index >= 0 && *byte_index < value.size() ? static_cast<uint8_t>(value[*byte_index]) : 0;
    int64_t number = 0;
    // 01 2C gives 1 * 256 + 44 = 300. The cast to uint8_t keeps a byte such as FF from being
    // sign-extended over the bits already gathered. Bytes after the eighth are ignored, and an
    // empty value gives 0.
    for (int i = 0; i < value.size() && i < 8; ++i)
        number = number << 8 | static_cast<uint8_t>(value[i]);
    return number;
}

std::pair<QString, std::optional<int>> split_condition_name(const QString& name)
{
    // Only a number after the last dot is split off: "a.1.2" gives "a.1" and 2, while "a.b" stays
    // whole. A dot in first place does not count, as it would leave an empty name.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        bool ok = false;
        const int index = name.mid(dot + 1).toInt(&ok);
        if (ok && index >= 0)
            return {name.left(dot), index};
    }
    return {name, std::nullopt};
}

} // namespace kelo
