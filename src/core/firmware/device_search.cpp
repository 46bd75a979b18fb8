/*
 * Each call runs a fresh discovery and walks its entries until one has both the wanted class and
 * the wanted identifier; the two public functions share one template.
 */
#include "core/firmware/device_search.h"

#include "core/devices/discovery.h"
#include "core/devices/kelo_device.h"

#include <nlohmann/json.hpp>

namespace kelo {

namespace {

template <typename Kind>
std::shared_ptr<Kind> find_device_with_uid(const QByteArray& uid)
{
    if (uid.isEmpty())
        return nullptr;
    for (const auto& device : find_kelo_devices(nlohmann::ordered_json::object(), std::nullopt, std::nullopt, false)) {
        auto candidate = std::dynamic_pointer_cast<Kind>(device);
        // The dummy test stands before get_uid(), so a dummy keyboard is skipped without being
        // asked for its identifier.
        if (candidate && !std::dynamic_pointer_cast<KeloDummyKeyboard>(device) && candidate->get_uid() == uid)
            return candidate;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<KeloBootloader> find_bootloader_with_uid(const QByteArray& uid)
{
    return find_device_with_uid<KeloBootloader>(uid);
}

std::shared_ptr<KeloKeyboard> find_keyboard_with_uid(const QByteArray& uid)
{
    return find_device_with_uid<KeloKeyboard>(uid);
}

} // namespace kelo
