#pragma once

#include "core/devices/kelo_device.h"

#include <QMetaType>

#include <memory>
#include <vector>

namespace kelo {

// A discovery result. Entries are shared: the refresh thread hands lists to
// the GUI thread, which keeps and opens the entries.
using DeviceList = std::vector<std::shared_ptr<KeloDevice>>;

} // namespace kelo

Q_DECLARE_METATYPE(kelo::DeviceList)
