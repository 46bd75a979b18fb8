/*
 * Describes an opened keyboard in two forms: lines of text for people and a JSON object for
 * programs. Both read the descriptor and the state held by the Keyboard connection, and both go
 * through the same small helpers, so a missing feature gets the same reason in either form. Those
 * helpers first decide whether a feature is there and then ask feature_missing_reason for the
 * wording. The entry must have been opened at least once, otherwise the functions taking a
 * KeloKeyboard throw.
 */
#include "core/devices/keyboard_info.h"

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_id.h"
#include "core/protocol/via_features.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

namespace kelo {

namespace {

QString hex_id(const std::optional<uint64_t>& id)
{
    // Keyboards without an id show -1 at the same minimum width, the sign
    // counted: "-0000001".
    if (!id)
        return QStringLiteral("-0000001");
    return keyboard_id_text(*id);
}

// The count decides, not the protocol: a count of 0 on firmware that is new enough gives
// "unsupported - disabled in firmware".
QString count_or_reason(int count, const Keyboard& keyboard, int64_t threshold)
{
    return count > 0 ? QString::number(count) : feature_missing_reason(keyboard, threshold);
}

// The protocol number alone decides here. The reason is asked for below the threshold, so it never
// reads "disabled in firmware".
QString yes_or_reason(const Keyboard& keyboard, int64_t threshold)
{
    return keyboard.kelo_protocol() >= threshold ? QStringLiteral("yes") : feature_missing_reason(keyboard, threshold);
}

// The macro format decides whether delays are possible; the protocol constant serves just to pick
// the reason when they are not.
QString macro_delays(const Keyboard& keyboard)
{
    return macro_holds_delays(keyboard.macros().macro_format())
               ? QStringLiteral("yes")
               : feature_missing_reason(keyboard, KELO_PROTOCOL_ADVANCED_MACROS);
}

// Firmware that is new enough but reports no supported setting counts as disabled. That text is
// written here without the "unsupported - " prefix the other reasons carry.
QString qmk_settings_state(const Keyboard& keyboard)
{
    if (keyboard.kelo_protocol() >= KELO_PROTOCOL_QMK_SETTINGS)
        return keyboard.qmk_settings().supported_settings().empty() ? QStringLiteral("disabled in firmware")
                                                                    : QStringLiteral("yes");
    return feature_missing_reason(keyboard, KELO_PROTOCOL_QMK_SETTINGS);
}

// An entry count as a number, or the reason there are none as text.
nlohmann::ordered_json count_or_reason_json(int count, const Keyboard& keyboard, int64_t threshold)
{
    // The value's JSON type depends on the outcome, a number or a string, so a reader has to test
    // the type first.
    if (count > 0)
        return count;
    return feature_missing_reason(keyboard, threshold).toStdString();
}

QString needs_via(int64_t version)
{
    return QStringLiteral("unsupported - needs VIA protocol %1").arg(version);
}

} // namespace

// Example: 0x01020015 splits into 0x01, 0x02 and 0x0015 and gives "1.2.15". Leading zeros of each
// part are dropped.
QString keycodes_version_text(uint32_t version)
{
    // BCD digits read as hexadecimal digits give the decimal number.
    const auto part = [version](int shift, uint32_t mask) { return QString::number((version >> shift) & mask, 16); };
    return QStringLiteral("%1.%2.%3").arg(part(24, 0xFF), part(16, 0xFF), part(0, 0xFFFF));
}

// An empty list means the keyboard is not a stock VIA one. The text report then leaves out the
// whole section, and the JSON report holds an empty array.
QStringList stock_via_feature_lines(int64_t kelo_protocol, int64_t via_protocol,
                                    const std::optional<uint32_t>& keycodes_version)
{
    if (!is_stock_via(kelo_protocol, via_protocol))
        return {};
    const auto since = [&](int64_t version) { return via_protocol >= version; };
    QStringList lines;
    lines << QStringLiteral("VIA keyboard (protocol %1)").arg(via_protocol);
    // Generation 6 reads "since 2022"; every other value falls into "before 2022", including any
    // added later.
    lines << QStringLiteral("Keycodes: numbered as QMK %1")
                 .arg(keycode_generation(kelo_protocol, via_protocol) == 6 ? QStringLiteral("since 2022")
                                                                           : QStringLiteral("before 2022"));
    lines << QStringLiteral("Encoders: %1")
                 .arg(since(VIA_PROTOCOL_ENCODERS) ? QStringLiteral("yes") : needs_via(VIA_PROTOCOL_ENCODERS));
    // Below the threshold the reason is nested in the line: "no delays (unsupported - needs VIA
    // protocol N)", with N the value of the constant.
    lines << QStringLiteral("Macros: basic keycodes, %1")
                 .arg(since(VIA_PROTOCOL_PREFIXED_MACROS)
                          ? QStringLiteral("delays")
                          : QStringLiteral("no delays (%1)").arg(needs_via(VIA_PROTOCOL_PREFIXED_MACROS)));
    lines << QStringLiteral("Lighting: %1")
                 .arg(since(VIA_PROTOCOL_CUSTOM_VALUES)
                          ? QStringLiteral("backlight, underglow and RGB matrix through channels")
                          : QStringLiteral("backlight and underglow; RGB matrix %1")
                                .arg(needs_via(VIA_PROTOCOL_CUSTOM_VALUES)));
    lines << QStringLiteral("Switch matrix: %1")
                 .arg(since(VIA_PROTOCOL_CUSTOM_VALUES) ? QStringLiteral("read in rows from an offset")
                                                        : QStringLiteral("read in one request"));
    if (keycodes_version)
        lines << QStringLiteral("QMK keycodes %1").arg(keycodes_version_text(*keycodes_version));
    return lines;
}

// Call this once the feature is known to be missing: it does not check that itself, and at or
// above the threshold it answers "disabled in firmware". The order of the tests matters. A
// sideloaded keyboard is named as such whatever its protocol, and a negative protocol must be
// caught before the threshold test, which would call the firmware too old.
QString feature_missing_reason(const Keyboard& keyboard, int64_t threshold)
{
    if (keyboard.sideload())
        return QStringLiteral("unsupported - sideloaded keyboard");
    if (keyboard.kelo_protocol() < 0)
        return QStringLiteral("unsupported - VIA keyboard");
    if (keyboard.kelo_protocol() < threshold)
        return QStringLiteral("unsupported - Kelo firmware too old");
    return QStringLiteral("unsupported - disabled in firmware");
}

QString keyboard_info_text(const HidDescriptor& desc, const Keyboard& keyboard)
{
    QString text;
    // Called without an argument it adds an empty line, which separates the sections. Every line,
    // the last included, ends in a newline.
    const auto line = [&text](const QString& content = {}) { text += content + QLatin1Char('\n'); };

    line(QStringLiteral("Manufacturer: %1").arg(desc.manufacturer_string));
    line(QStringLiteral("Product: %1").arg(desc.product_string));
    // toUpper() runs over the whole line, label included, which works because "VID" and "PID" are
    // upper case already. An id of 0x1a2b gives "VID: 1A2B", and 0xa gives "VID: 000A".
    line(QStringLiteral("VID: %1").arg(desc.vendor_id, 4, 16, QLatin1Char('0')).toUpper());
    line(QStringLiteral("PID: %1").arg(desc.product_id, 4, 16, QLatin1Char('0')).toUpper());
    line(QStringLiteral("Device: %1").arg(QString::fromUtf8(desc.path)));
    line();

    // Sideload is tested first, as in feature_missing_reason, so the heading agrees with the
    // reasons printed further down.
    if (keyboard.sideload()) {
        line(QStringLiteral("Sideloaded JSON, Kelo functionality is disabled"));
        line();
    } else if (keyboard.kelo_protocol() < 0) {
        line(QStringLiteral("VIA keyboard, Kelo functionality is disabled"));
        line();
    }

    line(QStringLiteral("VIA protocol: %1").arg(keyboard.via_protocol()));
    line(QStringLiteral("Kelo protocol: %1").arg(keyboard.kelo_protocol()));
    line(QStringLiteral("Kelo keyboard ID: %1").arg(hex_id(keyboard.keyboard_id())));
    line();

    line(QStringLiteral("Macro entries: %1").arg(keyboard.macros().macro_count()));
    line(QStringLiteral("Macro memory: %1 bytes").arg(keyboard.macros().macro_memory()));
    line(QStringLiteral("Macro delays: %1").arg(macro_delays(keyboard)));
    line(QStringLiteral("Complex (2-byte) macro keycodes: %1").arg(yes_or_reason(keyboard, KELO_PROTOCOL_EXT_MACROS)));
    line();

    line(QStringLiteral("Tap Dance entries: %1")
             .arg(count_or_reason(keyboard.tap_dance().count(), keyboard, KELO_PROTOCOL_DYNAMIC)));
    line(QStringLiteral("Combo entries: %1")
             .arg(count_or_reason(keyboard.combos().count(), keyboard, KELO_PROTOCOL_DYNAMIC)));
    line(QStringLiteral("Key Override entries: %1")
             .arg(count_or_reason(keyboard.key_overrides().count(), keyboard, KELO_PROTOCOL_KEY_OVERRIDE)));
    line();

    line(QStringLiteral("QMK Settings: %1").arg(qmk_settings_state(keyboard)));

    const QStringList via_lines =
        stock_via_feature_lines(keyboard.kelo_protocol(), keyboard.via_protocol(), keyboard.keycodes_version());
    if (!via_lines.isEmpty()) {
        line();
        for (const QString& via_line : via_lines)
            line(via_line);
    }

    const CustomMenus& menus = keyboard.custom_menus().menus();
    // Problems alone are enough to open this section, so a definition whose menus were all left
    // out still shows why.
    if (!menus.empty() || !menus.problems.isEmpty()) {
        line();
        QStringList labels;
        for (const CustomMenu& menu : menus.menus)
            labels << menu.label;
        line(QStringLiteral("Keyboard menus: %1")
                 .arg(labels.isEmpty() ? QStringLiteral("none") : labels.join(QStringLiteral(", "))));
        // Controls are counted even when the keyboard cannot use them; the second value then names
        // the VIA protocol needed.
        if (!menus.empty())
            line(QStringLiteral("Menu controls: %1, %2")
                     .arg(menus.controls.size())
                     .arg(keyboard.custom_menus().available() ? QStringLiteral("offered")
                                                              : needs_via(VIA_PROTOCOL_CUSTOM_VALUES)));
        if (!menus.problems.isEmpty()) {
            line(QStringLiteral("Menu parts left out (%1):").arg(menus.problems.size()));
            for (const QString& problem : menus.problems)
                line(QStringLiteral("  ") + problem);
        }
    }
    return text;
}

QString keyboard_info_text(const KeloKeyboard& device)
{
    // The connection stays set after close() and after a failed reload, so this rejects just
    // entries whose open() never got as far as creating one.
    if (!device.keyboard())
        throw Error("the keyboard is not open");
    return keyboard_info_text(device.desc(), *device.keyboard());
}

// Differs from the text report in a few values: vendor and product ids are plain numbers, not
// hexadecimal text, and custom menus are not included. Keys keep the order in which they are
// assigned here.
nlohmann::ordered_json keyboard_info_json(const KeloKeyboard& device)
{
    if (!device.keyboard())
        throw Error("the keyboard is not open");
    const HidDescriptor& desc = device.desc();
    const Keyboard& keyboard = *device.keyboard();
    nlohmann::ordered_json info;
    info["manufacturer"] = desc.manufacturer_string.toStdString();
    info["product"] = desc.product_string.toStdString();
    info["vendor_id"] = desc.vendor_id;
    info["product_id"] = desc.product_id;
    info["path"] = desc.path.toStdString();
    info["sideload"] = keyboard.sideload();
    info["via_protocol"] = keyboard.via_protocol();
    info["kelo_protocol"] = keyboard.kelo_protocol();
    const std::optional<uint64_t> id = keyboard.keyboard_id();
    // A keyboard without an id gives JSON null, where the text report prints "-0000001". Both arms
    // are wrapped so that they share one type.
    info["keyboard_id"] = id ? nlohmann::ordered_json(keyboard_id_text(*id).toStdString()) : nlohmann::ordered_json();
    info["macro_entries"] = keyboard.macros().macro_count();
    info["macro_memory"] = keyboard.macros().macro_memory();
    info["macro_delays"] = macro_delays(keyboard).toStdString();
    info["complex_macro_keycodes"] = yes_or_reason(keyboard, KELO_PROTOCOL_EXT_MACROS).toStdString();
    info["tap_dance_entries"] = count_or_reason_json(keyboard.tap_dance().count(), keyboard, KELO_PROTOCOL_DYNAMIC);
    info["combo_entries"] = count_or_reason_json(keyboard.combos().count(), keyboard, KELO_PROTOCOL_DYNAMIC);
    info["key_override_entries"] =
        count_or_reason_json(keyboard.key_overrides().count(), keyboard, KELO_PROTOCOL_KEY_OVERRIDE);
    info["qmk_settings"] = qmk_settings_state(keyboard).toStdString();
    // Created explicitly as an array, so that a keyboard that is not stock VIA yields [] and not
    // null.
    nlohmann::ordered_json stock = nlohmann::ordered_json::array();
    for (const QString& line :
         stock_via_feature_lines(keyboard.kelo_protocol(), keyboard.via_protocol(), keyboard.keycodes_version()))
        stock.push_back(line.toStdString());
    info["stock_via"] = stock;
    return info;
}

} // namespace kelo
