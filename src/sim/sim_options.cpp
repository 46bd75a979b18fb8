#include "sim/sim_options.h"

#include "core/util/error.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace kelo::sim {

namespace {

// VIA definitions write their USB ids as hexadecimal text ("0x4B4C").
std::optional<uint16_t> usb_id(const nlohmann::json& doc, const char* name)
{
    if (!doc.contains(name) || !doc.at(name).is_string())
        return std::nullopt;
    bool ok = false;
    const uint value = QString::fromStdString(doc.at(name).get<std::string>()).toUInt(&ok, 0);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace

uint16_t keymap_pattern(int index)
{
    constexpr uint16_t KC_A = 0x04;
    return static_cast<uint16_t>(KC_A + index % 26);
}

std::array<uint16_t, 2> encoder_pattern(int index)
{
    constexpr uint16_t KC_1 = 0x1E;
    return {static_cast<uint16_t>(KC_1 + (2 * index) % 10), static_cast<uint16_t>(KC_1 + (2 * index + 1) % 10)};
}

SimOptions options_for_definition_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read definition %1: %2").arg(path, file.errorString()));
    SimOptions options;
    options.definition = file.readAll();

    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(options.definition.constData(),
                                    options.definition.constData() + options.definition.size());
    } catch (const nlohmann::json::parse_error& e) {
        throw Error(QStringLiteral("definition %1 is not valid JSON: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (!doc.is_object())
        throw Error(QStringLiteral("definition %1 is not a JSON object").arg(path));
    if (auto vid = usb_id(doc, "vendorId"))
        options.vendor_id = *vid;
    if (auto pid = usb_id(doc, "productId"))
        options.product_id = *pid;
    if (doc.contains("name") && doc.at("name").is_string())
        options.product = QString::fromStdString(doc.at("name").get<std::string>());
    return options;
}

} // namespace kelo::sim
