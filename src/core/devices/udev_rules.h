#pragma once

#include "core/devices/device_list.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelo {

// Name of Kelo's udev rule file, packaged and installed alike.
inline constexpr char UDEV_RULES_FILE[] = "60-kelo.rules";

// Kelo's own rule file: it lets the user at the seat open every keyboard and
// bootloader that carries Kelo's serial marker.
QString kelo_udev_rules();

// The rule line that lets the user at the seat open any raw HID interface of
// the USB device with these ids (the form the rule file suggests for
// keyboards that carry no marker).
QString udev_rule_line(uint16_t vendor_id, uint16_t product_id);

// The rule file that covers the keyboards given: `existing` (the copy already
// installed, empty for none) or else Kelo's own file, with every rule line it
// lacks added: Kelo's marker lines, and one line per keyboard that carries no
// marker (VIA and sideloaded keyboards).
QString udev_rules_for(const QString& existing, const std::vector<std::shared_ptr<KeloDevice>>& devices);

// Where the system's udev reads rules and how its commands run, replaceable
// so that tests install nothing and run no privileged program.
struct UdevSystem {
    // Searched for an installed rule file, in udev's order.
    QStringList rule_dirs;
    // Where an installed rule file goes.
    QString install_dir;
    // Runs a program with its arguments and returns its exit code (negative
    // when it could not be started).
    std::function<int(const QString& program, const QStringList& args)> run;
    // True when the process may write to install_dir itself, without pkexec.
    bool privileged = false;
};

UdevSystem udev_system();
void set_udev_system(UdevSystem system);

// Installs a system for the life of the object and puts the previous one back.
class ScopedUdevSystem {
public:
    explicit ScopedUdevSystem(UdevSystem system);
    ~ScopedUdevSystem();
    ScopedUdevSystem(const ScopedUdevSystem&) = delete;
    ScopedUdevSystem& operator=(const ScopedUdevSystem&) = delete;

private:
    UdevSystem previous_;
};

// The installed copy of Kelo's rule file that udev reads, if there is one.
std::optional<QString> installed_udev_rules();

// The file to install for `devices`: the copy installed in install_dir (so
// lines added there by hand are kept) with what it lacks.
QString udev_rules_to_install(const std::vector<std::shared_ptr<KeloDevice>>& devices);

// Writes `rules` as Kelo's rule file into install_dir (through pkexec unless
// privileged), then has udev reload its rules and apply them to the devices
// present. Returns the path written; throws Error naming the step that failed.
QString install_udev_rules(const QString& rules);

} // namespace kelo
