#pragma once

#include "core/hid/hid_backend.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace kelo {

// Devices served over the virtual folder contract: every sub-folder of the
// root is one device with a "descriptor.json" (the descriptor members) and a
// SOCK_SEQPACKET socket "sock". One packet is one report in either direction;
// a closed socket is a gone device. Folders appear and vanish as devices are
// plugged and unplugged.
class VirtualBackend : public HidBackend {
public:
    explicit VirtualBackend(QString root);

    std::vector<HidDescriptor> enumerate() override;
    std::unique_ptr<HidHandle> device() override;
    // The device's folder: a path in a descriptor is only unique below its
    // root, and every program given the same root reaches the same devices.
    QByteArray lock_key(const QByteArray& path) override;

    const QString& root() const { return root_; }

private:
    void warn_once(const QString& folder, const QString& problem);

    QString root_;
    std::mutex mutex_;
    // Last problem reported per folder: enumeration runs every second, so a
    // broken folder is reported when its problem first shows, not each time.
    QHash<QString, QString> reported_;
};

// The device folder below `root` whose descriptor carries `path`, if any.
std::optional<QString> virtual_device_folder(const QString& root, const QByteArray& path);

} // namespace kelo
