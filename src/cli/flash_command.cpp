// kelo-cli flash: a firmware update from the console, the same path the
// window's "Firmware updater" takes.

#include "cli/command.h"
#include "cli/keyboard_session.h"
#include "cli/progress_bar.h"
#include "core/devices/discovery.h"
#include "core/firmware/firmware_update.h"
#include "core/protocol/protocol_error.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>

namespace kelo::cli {

namespace {

// Bootloaders and product keyboards; a keyboard shows whether it declares
// the bootloader only once it is opened.
DeviceList flash_candidates(const QString& path)
{
    DeviceList out;
    for (const auto& device : find_kelo_devices(nlohmann::ordered_json::object(), std::nullopt, std::nullopt, true)) {
        // Bootloaders qualify by type alone. Keyboards must also be neither sideloaded nor found
        // through a VIA definition collection, which leaves the product keyboards.
        const bool kind = dynamic_cast<KeloBootloader*>(device.get()) ||
                          (dynamic_cast<KeloKeyboard*>(device.get()) && !device->sideload() && !device->via_stack());
        // An empty path accepts every device of the right kind. Otherwise the bytes must be equal,
        // so another spelling of the same device path finds nothing.
        if (kind && (path.isEmpty() || device->desc().path == path.toUtf8()))
            out.push_back(device);
    }
    return out;
}

// The one device the command may flash: never a guess among several.
std::shared_ptr<KeloDevice> choose_device(const QString& path)
{
    const DeviceList candidates = flash_candidates(path);
    if (candidates.empty())
        throw Error(path.isEmpty() ? QStringLiteral("no Kelo keyboard or Kelo Bootloader found")
                                   : QStringLiteral("no Kelo keyboard or Kelo Bootloader at %1").arg(path));
    if (candidates.size() > 1) {
        QString list;
        for (const auto& device : candidates)
            list += QStringLiteral("\n  %1  %2").arg(QString::fromUtf8(device->desc().path), device->title());
        throw Error(QStringLiteral("several devices could be flashed; name one with --device PATH:%1").arg(list));
    }
    // Both other cases have thrown, so the list holds exactly one device. A bootloader skips the
    // next block and is returned without being opened here.
    std::shared_ptr<KeloDevice> device = candidates.front();
    if (dynamic_cast<KeloKeyboard*>(device.get())) {
        try {
            device->open(std::nullopt);
        } catch (const ProtocolError& e) {
            // The protocol error is reduced to its one-line summary and leaves as a plain Error,
            // the same type as the other refusals in this function.
            throw Error(e.summary(QStringLiteral(" ")));
        }
        if (!FirmwareUpdate::can_flash(device.get()))
            throw Error(QStringLiteral("%1 does not declare the Kelo Bootloader in its definition, so it cannot be "
                                       "flashed from here")
                            .arg(device->title()));
    }
    return device;
}

// Drives an update that reports through signals: the handlers are connected first, then the update
// is started and a local event loop waits until finished arrives. The exit status is 0 for
// success, 1 for a failed update and 2 for wrong arguments.
int run_flash(const CommandArguments& arguments, QTextStream& out, QTextStream& err)
{
    const QStringList& args = arguments.positional();
    const bool restore = !arguments.has("no-restore");
    const QString path = arguments.value("device").value_or(QString());
    if (args.size() != 1) {
        err << usage_line("flash") << '\n';
        return 2;
    }
    const QString package = args.front();

    // Throws when there is no device or more than one, before any update object exists. The device
    // line after it is flushed at once, so the user sees which device was picked before the long
    // part begins.
    const std::shared_ptr<KeloDevice> device = choose_device(path);
    out << "flashing " << device->title() << " at " << QString::fromUtf8(device->desc().path) << '\n';
    out.flush();

    // Stays in place until this function returns, so it covers the whole event loop below. Its
    // prompts go to the output stream, unlike the progress.
    ScopedUnlockForm form(std::make_shared<ConsoleUnlockForm>(out));
    FirmwareUpdate update;
    // The story of the update goes with the progress to the error stream,
    // as other programs' progress does, so the output can be piped.
    ProgressBar bar(err, ProgressBar::is_terminal(err));
    QEventLoop loop;
    bool success = false;
    // The bar's line is ended first, or the log text would run on behind the bar. The flush shows
    // each line while the update is still running.
    QObject::connect(&update, &FirmwareUpdate::log_line, [&](const QString& line) {
        bar.break_line();
        err << line << '\n';
        err.flush();
    });
    QObject::connect(&update, &FirmwareUpdate::progress, [&](double fraction) { bar.update(fraction); });
    // Keeps the outcome for the code after the loop, then ends the loop; the second argument is
    // not used.
    QObject::connect(&update, &FirmwareUpdate::finished, [&](bool ok, bool) {
        success = ok;
        loop.quit();
    });
    // The handlers are connected by now, so log lines and progress sent from within start() are
    // shown too. When start() returns false the command ends without entering the loop, as no
    // finished signal is waited for.
    update.set_device(device);
    if (!update.start(package, restore))
        return 1;
    loop.exec();
    bar.break_line();
    if (!success)
        err << "kelo-cli flash: the firmware update failed (see above)\n";
    return success ? 0 : 1;
}

} // namespace

// The parentheses around CommandOptions keep the preprocessor from splitting the macro argument at
// the commas inside the braces.
KELO_CLI_COMMAND_WITH_DETAILS(
    flash, "flash", "[--device PATH] [--no-restore] FILE.kfw",
    "flashes a firmware package onto a Kelo keyboard (through its bootloader) or onto a Kelo Bootloader",
    "A keyboard's layout is saved first (also as an automatic backup file), the keyboard restarts into its "
    "bootloader, the package is sent, and the layout is written back once the keyboard is back; --no-restore "
    "skips the backup and the restore. Without --device, exactly one keyboard or bootloader must be present.\n"
    "exit status: 0 flashed; 1 error (see the log lines); 2 wrong arguments\n",
    (CommandOptions{{"device", "PATH"}, {"no-restore"}}), run_flash);

} // namespace kelo::cli
