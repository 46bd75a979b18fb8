/*
 * Builds the udev rule text that lets the user at the seat open hidraw nodes, and installs it
 * through a shell script. The text starts from the installed copy or the embedded resource, gains
 * its missing lines in udev_rules_for, and is then staged and copied by install_udev_rules.
 * Folders, command runner and privilege flag come from one process-wide UdevSystem, copied out and
 * replaced under a mutex. Installing overwrites the target with the text it is given, so
 * udev_rules_to_install comes first when existing lines are to be kept.
 */
#include "core/devices/udev_rules.h"

#include "core/hid/serial_markers.h"
#include "core/util/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kelo {

namespace {

std::mutex system_mutex;

UdevSystem default_udev_system()
{
    UdevSystem system;
    system.rule_dirs = QStringList{QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                                   QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
    system.install_dir = QStringLiteral("/etc/udev/rules.d");
    // Blocks until the program ends; a program that cannot start gives a negative code, which
    // install_udev_rules tests for.
    system.run = [](const QString& program, const QStringList& args) { return QProcess::execute(program, args); };
#ifdef Q_OS_UNIX
    system.privileged = ::geteuid() == 0;
#endif
    return system;
}

// Hands out a reference to the shared object, so callers hold system_mutex while they use it.
UdevSystem& current_system()
{
    static UdevSystem system = default_udev_system();
    return system;
}

QString hex4_lower(uint16_t value)
{
    // Zero-padded lowercase, because udev compares text with what sysfs shows: 0x4B1 becomes
    // "04b1".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// The lines of a rule file that are rules, not comments or blanks.
QStringList rule_lines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString rule = line.trimmed();
        if (!rule.isEmpty() && !rule.startsWith(QLatin1Char('#')))
            lines << rule;
    }
    return lines;
}

bool carries_marker(const KeloDevice& device)
{
    const QString& serial = device.desc().serial_number;
    return serial.contains(QLatin1String(KELO_SERIAL_NUMBER_MAGIC)) ||
           serial.contains(QLatin1String(KEBL_SERIAL_NUMBER_MAGIC));
}

QString read_text(const QString& path)
{
    // A file that cannot be opened reads like an empty one, so callers treat both as having no
    // rules.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString kelo_udev_rules()
{
    const QString text = read_text(QStringLiteral(":/kelo/udev/60-kelo.rules"));
    if (text.isEmpty())
        throw Error("Kelo's udev rule file is missing from the program");
    return text;
}

QString udev_rule_line(uint16_t vendor_id, uint16_t product_id)
{
    return QStringLiteral("KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", "
                          "ATTRS{idProduct}==\"%2\", MODE=\"0660\", TAG+=\"uaccess\"")
        .arg(hex4_lower(vendor_id), hex4_lower(product_id));
}

QString udev_rules_for(const QString& existing, const std::vector<std::shared_ptr<KeloDevice>>& devices)
{
    QString rules = existing.isEmpty() ? kelo_udev_rules() : existing;
    QStringList wanted = rule_lines(kelo_udev_rules());
    for (const auto& device : devices) {
        if (!carries_marker(*device))
            wanted << udev_rule_line(device->desc().vendor_id, device->desc().product_id);
    }
    // Whole trimmed lines are compared, so a rule that is commented out or spaced differently
    // inside counts as lacking.
    const QStringList present = rule_lines(rules);
    QStringList added;
    for (const QString& line : wanted) {
        // The second test keeps two unmarked keyboards with the same ids from adding their line
        // twice.
        if (!present.contains(line) && !added.contains(line))
            added << line;
    }
    if (!added.isEmpty()) {
        // Without this break the first added rule would run on from the last existing line.
        if (!rules.endsWith(QLatin1Char('\n')))
            rules += QLatin1Char('\n');
        rules += added.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return rules;
}

UdevSystem udev_system()
{
    std::lock_guard lock(system_mutex);
    return current_system();
}

void set_udev_system(UdevSystem system)
{
    std::lock_guard lock(system_mutex);
    current_system() = std::move(system);
}

// The previous system is saved before the body replaces it; nested objects must end in reverse
// order to restore correctly.
ScopedUdevSystem::ScopedUdevSystem(UdevSystem system) : previous_(udev_system())
{
    set_udev_system(std::move(system));
}

ScopedUdevSystem::~ScopedUdevSystem()
{
    set_udev_system(std::move(previous_));
}

std::optional<QString> installed_udev_rules()
{
    // The range binds to a member of the returned copy, which keeps that copy alive throughout the
    // loop.
    for (const QString& dir : udev_system().rule_dirs) {
        const QString path = QDir(dir).filePath(QLatin1String(UDEV_RULES_FILE));
        if (QFile::exists(path))
            return path;
    }
    return std::nullopt;
}

QString udev_rules_to_install(const std::vector<std::shared_ptr<KeloDevice>>& devices)
{
    return udev_rules_for(read_text(QDir(udev_system().install_dir).filePath(QLatin1String(UDEV_RULES_FILE))), devices);
}

QString install_udev_rules(const QString& rules)
{
    const UdevSystem system = udev_system();
    // Deleted when it leaves scope, so it must outlive the run below; the flush lets the other
    // process read the full text by name.
    QTemporaryFile staged;
    if (!staged.open() || staged.write(rules.toUtf8()) != rules.toUtf8().size() || !staged.flush())
        throw Error(QStringLiteral("cannot write the rule file to install: %1").arg(staged.errorString()));
    const QString target = QDir(system.install_dir).filePath(QLatin1String(UDEV_RULES_FILE));
    // One privileged program for the three steps: one password prompt, and
    // udev is only told once the file is in place.
    const QStringList script = {QStringLiteral("-c"),
                                QStringLiteral("install -m 644 \"$1\" \"$2\" && udevadm control --reload-rules && "
                                               "udevadm trigger --subsystem-match=hidraw"),
                                QStringLiteral("sh"), staged.fileName(), target};
    // After -c, "sh" is $0, the staged file $1 and the target $2, so the shell doesn't parse the
    // paths as code.
    const int code = system.privileged ? system.run(QStringLiteral("/bin/sh"), script)
                                       : system.run(QStringLiteral("pkexec"), QStringList{"/bin/sh"} + script);
    if (code == 0)
        return target;
    if (code < 0)
        throw Error(system.privileged ? QStringLiteral("/bin/sh could not be run")
                                      : QStringLiteral("pkexec could not be run (is it installed?)"));
    // pkexec returns 126 for a dismissed prompt and 127 when authorization fails; from a directly
    // run shell these codes mean something else.
    if (!system.privileged && (code == 126 || code == 127))
        throw Error(QStringLiteral("the rule was not installed: permission was not given"));
    throw Error(QStringLiteral("installing %1 and applying it failed (exit code %2)").arg(target).arg(code));
}

} // namespace kelo
