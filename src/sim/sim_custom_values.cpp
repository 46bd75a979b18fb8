#include "sim/sim_custom_values.h"

#include "core/definition/custom_menu.h"

#include <nlohmann/json.hpp>

namespace kelo::sim {

namespace {

QByteArray initial_value(const CustomControl& control)
{
    QByteArray value(control.value_size(), '\0');
    switch (control.type) {
    case CustomControlType::Range:
        for (int i = value.size() - 1, number = control.minimum; i >= 0; --i, number >>= 8)
            value[i] = static_cast<char>(number & 0xFF);
        break;
    case CustomControlType::Toggle:
        value = control.off;
        break;
    case CustomControlType::Dropdown:
        value[0] = static_cast<char>(control.choices.front().second);
        break;
    default:
        break;
    }
    return value;
}

} // namespace

SimCustomValues custom_values_for_definition(const QByteArray& definition)
{
    SimCustomValues store;
    const auto document = nlohmann::ordered_json::parse(definition.toStdString(), nullptr, false);
    if (document.is_discarded())
        return store;
    const CustomMenus menus = parse_custom_menus(document);
    for (const CustomControl& control : menus.controls) {
        if (control.type == CustomControlType::Label)
            continue;
        QByteArray& value = store.values[control.address()];
        const QByteArray initial = initial_value(control);
        if (initial.size() > value.size())
            value = initial;
    }
    return store;
}

} // namespace kelo::sim
