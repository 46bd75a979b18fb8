/*
 * Walks the enumerated HID interfaces once and turns each into at most one entry, using an if/else
 * chain whose order is the priority of the rules. Keyboards go through one shared lambda that puts
 * them in the result or the blocked list, or drops them, while bootloaders go straight into the
 * result. No state is kept between calls, so every call builds new entries.
 */
#include "core/devices/discovery.h"

#include "core/hid/transport.h"

#include <nlohmann/json.hpp>

#include <QDebug>

namespace kelo {

namespace {

bool in_collection(const nlohmann::ordered_json& via_stack_json, const QString& via_id)
{
    // find() gives end() on a JSON value that is not an object, so a null collection matches
    // nothing instead of raising.
    const auto definitions = via_stack_json.find("definitions");
    return definitions != via_stack_json.end() && definitions->is_object() &&
           definitions->contains(via_id.toStdString());
}

void log_match(const HidDescriptor& desc, const char* verb, const char* reason)
{
    qInfo().noquote() << QStringLiteral("%1 VID=%2, PID=%3, serial=%4, path=%5 - %6")
                             .arg(QLatin1String(verb), hex4(desc.vendor_id), hex4(desc.product_id), desc.serial_number,
                                  QString::fromUtf8(desc.path), QLatin1String(reason));
}

} // namespace

DeviceList find_kelo_devices(const nlohmann::ordered_json& via_stack_json, std::optional<int> sideload_vid,
                             std::optional<int> sideload_pid, bool quiet, BlockedList* blocked)
{
    DeviceList devices;
    for (const HidDescriptor& desc : hid()->enumerate()) {
        const auto log = [&](const char* verb, const char* reason) {
            if (!quiet) {
                log_match(desc, verb, reason);
            }
        };
        // The entry is built before the check is evaluated because either list may take it. The
        // rule is already chosen by then: an interface that fails the check is dropped or blocked,
        // not tried against the later rules.
        const auto add_keyboard = [&](bool sideload, bool via_stack) {
            QString open_error;
            const RawHidCheck check = check_rawhid(desc, quiet, &open_error);
            auto keyboard = std::make_shared<KeloKeyboard>(desc, sideload, via_stack);
            if (check == RawHidCheck::Usable) {
                devices.push_back(std::move(keyboard));
            } else if (check == RawHidCheck::CannotOpen && blocked) {
                blocked->push_back({std::move(keyboard), open_error});
            }
        };
        if (sideload_vid && sideload_pid && desc.vendor_id == *sideload_vid && desc.product_id == *sideload_pid) {
            log("Trying", "sideload");
            add_keyboard(true, false);
        } else if (desc.serial_number.contains(QLatin1String(KELO_SERIAL_NUMBER_MAGIC))) {
            log("Matching", "kelo serial magic");
            add_keyboard(false, false);
        } else if (desc.serial_number.contains(QLatin1String(KEBL_SERIAL_NUMBER_MAGIC))) {
            log("Matching", "kebl serial magic");
            devices.push_back(std::make_shared<KeloBootloader>(desc));
        } else if (in_collection(via_stack_json, via_identifier(desc.vendor_id, desc.product_id))) {
            log("Matching", "VIA stack");
            add_keyboard(false, true);
        }
    }
    // An empty optional never equals 0, so missing ids add no dummy and no has_value() test is
    // needed.
    if (sideload_vid == 0 && sideload_pid == 0) {
        devices.push_back(std::make_shared<KeloDummyKeyboard>());
    }
    return devices;
}

} // namespace kelo
