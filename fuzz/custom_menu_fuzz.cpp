// Feeds arbitrary bytes to the keyboard-menu parser, as a definition's JSON and as a showIf text, and checks what
// must hold for any input: no crash or undefined behaviour, within the limits, every control it keeps fits one
// report, and a condition evaluates without touching anything but its lookup.
#include "core/definition/custom_menu.h"
#include "core/definition/show_if.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void run_menus(const nlohmann::ordered_json& document)
{
    const kelo::CustomMenus menus = kelo::parse_custom_menus(document);
    check(menus.menus.size() <= static_cast<size_t>(kelo::CUSTOM_MENUS_MAX));
    check(menus.controls.size() <= static_cast<size_t>(kelo::CUSTOM_CONTROLS_MAX));
    for (const kelo::CustomControl& control : menus.controls) {
        check(!control.name.isEmpty());
        check(3 + control.extra.size() + control.value_size() <= 32);
        check(control.minimum <= control.maximum);
        for (const kelo::ShowIf& condition : control.conditions)
            condition.evaluate([](const QString& name) { return static_cast<int64_t>(name.size()); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (const auto condition = kelo::ShowIf::parse(QString::fromUtf8(bytes)))
        condition->evaluate([](const QString&) { return int64_t{1}; });
    const auto document = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_discarded()) {
        run_menus(document);
        run_menus(nlohmann::ordered_json{{"menus", document}});
    }
    return 0;
}
