#pragma once

#include "core/devices/kelo_device.h"

#include <QMetaType>

#include <memory>
#include <vector>

namespace kelo {

// A discovery result. Entries are shared: the refresh thread hands lists to
// the GUI thread, which keeps and opens the entries.
using DeviceList = std::vector<std::shared_ptr<KeloDevice>>;

// A keyboard that is there but cannot be opened (typically for lack of
// permission: no udev rule yet, or one not applied): the entry it would be
// listed as, and the system's reason.
struct BlockedDevice {
    std::shared_ptr<KeloDevice> device;
    QString reason;
};
using BlockedList = std::vector<BlockedDevice>;

} // namespace kelo

Q_DECLARE_METATYPE(kelo::DeviceList)
Q_DECLARE_METATYPE(kelo::BlockedList)
