/*
 * Builds the options of a simulated keyboard from a definition file and supplies the default
 * keymap, encoder assignments and encoder count. Loading is strict, throwing Error on an
 * unreadable file or a document that is not an object, while counting encoders tolerates bad input
 * and returns 0. The pattern functions depend only on their arguments, so the same slot gets the
 * same keycode each time.
 */
#include "sim/sim_options.h"

#include "core/util/error.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kelo::sim {

namespace {

// VIA definitions write their USB ids as hexadecimal text ("0x4B4C").
std::optional<uint16_t> usb_id(const nlohmann::json& doc, const char* name)
{
    if (!doc.contains(name) || !doc.at(name).is_string())
        return std::nullopt;
    bool ok = false;
    // Base 0 lets the prefix choose the radix: "0x4B4C" is hexadecimal, "4660" decimal, and a
    // leading zero means octal.
    const uint value = QString::fromStdString(doc.at(name).get<std::string>()).toUInt(&ok, 0);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace

namespace {

// Keycodes numbered differently in the two generations: {generation 5, generation 6}.
constexpr std::array<std::array<uint16_t, 2>, 10> GENERATION_KEYS = {{
    {0x5101, 0x5221}, // MO(1)
    {0x5302, 0x5262}, // TG(2)
    {0x5011, 0x5201}, // TO(1)
    {0x6104, 0x2104}, // LCTL_T(KC_A)
    {0x5C16, 0x7C16}, // KC_GESC
    {0x5CBF, 0x7802}, // BL_TOGG
    {0x5CC2, 0x7820}, // RGB_TOG
    {0x00F0, 0x00CD}, // KC_MS_U
    {0x5502, 0x52A2}, // OSM(MOD_LSFT)
    {0x5801, 0x52C1}, // TT(1)
}};

} // namespace

uint16_t keymap_pattern(int index, int keys_per_layer, bool generation6)
{
    constexpr uint16_t KC_A = 0x04;
    if (keys_per_layer <= 0 || index < keys_per_layer)
        return static_cast<uint16_t>(KC_A + index % 26);
    // The cycle runs on across layers without restarting. With 60 keys per layer, index 73 gives
    // 13 % 10 = 3, so LCTL_T(KC_A) as 0x6104 or 0x2104.
    return GENERATION_KEYS[static_cast<size_t>(index - keys_per_layer) % GENERATION_KEYS.size()][generation6 ? 1 : 0];
}

bool numbers_generation6(const SimOptions& options)
{
    // kelo_protocol defaults to 6 even when the extension is off, so the number alone doesn't
    // settle it.
    return options.extension && options.kelo_protocol == 6;
}

int encoder_count_of_layout(const QByteArray& definition)
{
    const auto document =
        nlohmann::json::parse(definition.constData(), definition.constData() + definition.size(), nullptr, false);
    // A failed parse is not an object and ends here too. The contains check must come first,
    // because operator[] on a const document requires the key to exist.
    if (!document.is_object() || !document.contains("layouts") || !document["layouts"].is_object())
        return 0;
    const auto& rows = document["layouts"].value("keymap", nlohmann::json());
    if (!rows.is_array())
        return 0;
    int count = 0;
    for (const auto& row : rows) {
        if (!row.is_array())
            continue;
        for (const auto& item : row) {
            if (!item.is_string())
                continue;
            const QStringList lines = QString::fromStdString(item.get<std::string>()).split(QLatin1Char('\n'));
            // Index 9 is the tenth line. "0,1" first with "e" tenth gives encoder 0; "e3" tenth
            // gives 3.
            if (lines.size() < 10 || !lines[9].startsWith(QLatin1Char('e')))
                continue;
            bool ok = false;
            // The product's encoder keys name it in their first line; a VIA
            // knob ("eN") is a matrix key naming its encoder itself.
            const int encoder = lines[9] == QLatin1String("e")
                                    ? lines[0].section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok)
                                    : lines[9].mid(1).toInt(&ok);
            // Text such as "enter" fails the conversion and is skipped. Gaps still count: encoders
            // 0 and 2 alone give 3.
            if (ok && encoder >= 0 && encoder <= 255)
                count = std::max(count, encoder + 1);
        }
    }
    return count;
}

std::array<uint16_t, 2> encoder_pattern(int index)
{
    constexpr uint16_t KC_1 = 0x1E;
    // Slot 0 gets 0x1E and 0x1F, slot 4 gets 0x26 and 0x27, and slot 5 starts over at 0x1E.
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
    // A missing or unusable id leaves the SimOptions default in place.
    if (auto vid = usb_id(doc, "vendorId"))
        options.vendor_id = *vid;
    if (auto pid = usb_id(doc, "productId"))
        options.product_id = *pid;
    if (doc.contains("name") && doc.at("name").is_string())
        options.product = QString::fromStdString(doc.at("name").get<std::string>());
    return options;
}

} // namespace kelo::sim
