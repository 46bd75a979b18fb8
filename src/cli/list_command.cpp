// kelo-cli list: the devices the program would offer, found the way its
// refresh thread finds them, and the keyboards it cannot open.
// kelo-cli udev-rule: the udev rule file that lets the user open them.

#include "cli/command.h"

#include "core/devices/autorefresh_thread.h"
#include "core/devices/udev_rules.h"
#include "core/devices/via_collection_cache.h"
#include "core/util/error.h"
#include "core/util/input_file.h"

#include <nlohmann/json.hpp>

#include <QFile>

namespace kelo::cli {

namespace {

// Names a device by its runtime type; whatever is neither a dummy nor a bootloader counts as a
// keyboard. print_text compares the result with "dummy", so that word cannot be changed here
// alone.
const char* device_kind(const KeloDevice& device)
{
    if (dynamic_cast<const KeloDummyKeyboard*>(&device)) {
        return "dummy";
    }
    if (dynamic_cast<const KeloBootloader*>(&device)) {
        return "bootloader";
    }
    return "keyboard";
}

// The parsed command line of both commands. An empty string stands for an option that was not
// given, which is how discover decides what to load.
struct ListOptions {
    bool json = false;
    bool install = false;
    bool verbose = false;
    QString via_definitions;
    QString sideload;
    QString dummy;
};

// The options of both commands; only udev-rule takes --install, only list --json and --dummy.
ListOptions list_options(const CommandArguments& args)
{
    ListOptions options;
    options.json = args.has("json");
    options.install = args.has("install");
    options.verbose = args.has("verbose");
    options.via_definitions = args.value("via-definitions").value_or(QString());
    options.sideload = args.value("sideload").value_or(QString());
    options.dummy = args.value("dummy").value_or(QString());
    if (!args.positional().isEmpty())
        throw UsageError(QStringLiteral("unknown argument '%1'").arg(args.positional().front()));
    // Each replaces the other's ids, so together one would be ignored.
    if (!options.sideload.isEmpty() && !options.dummy.isEmpty())
        throw UsageError("--sideload and --dummy cannot be used together");
    return options;
}

// The outcome of one scan: the devices that can be used, and the blocked ones, each paired with
// the reason it cannot be opened.
struct Found {
    DeviceList devices;
    BlockedList blocked;
};

// Runs a single scan in the calling thread: the refresh object is not started as a thread here,
// its methods are called directly. The definition files are loaded before update, so that the scan
// can take them into account.
Found discover(const ListOptions& options)
{
    AutorefreshThread refresh;
    Found found;
    DeviceList& devices = found.devices;
    // A direct connection runs the lambda during the emit itself. A queued one would wait for an
    // event loop, which this function does not run, and the list would stay empty. The lambda's
    // parameter hides the outer found, hence the separate reference to its device list.
    QObject::connect(
        &refresh, &AutorefreshThread::devices_updated, &refresh,
        [&devices](const DeviceList& found, bool) { devices = found; }, Qt::DirectConnection);
    if (!options.via_definitions.isEmpty()) {
        refresh.load_via_stack(
            read_input_file(options.via_definitions, VIA_COLLECTION_FILE_MAX_BYTES, "a VIA definition collection"));
    }
    if (!options.sideload.isEmpty()) {
        refresh.sideload_via_json(read_input_file(options.sideload, DEFINITION_FILE_MAX_BYTES, "a VIA definition"));
    }
    if (!options.dummy.isEmpty()) {
        refresh.load_dummy(read_input_file(options.dummy, DEFINITION_FILE_MAX_BYTES, "a keyboard definition"));
    }
    refresh.update(!options.verbose, true);
    // Fetched separately and after the scan, because the signal's list is stored as the devices
    // only and the blocked ones are not part of it.
    found.blocked = refresh.blocked();
    return found;
}

// Prints one array with the usable devices first and the blocked ones after them; a blocked entry
// has the kind "blocked" and an extra "reason". When nothing is found the output is still valid
// JSON, an empty array.
void print_json(const Found& found, QTextStream& out)
{
    const DeviceList& devices = found.devices;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& device : devices) {
        // A braced list whose elements are all pairs starting with a string becomes a JSON object
        // in nlohmann::json, and ordered_json keeps the keys in the order written here.
        list.push_back({{"title", device->title().toStdString()},
                        {"kind", device_kind(*device)},
                        {"path", device->desc().path.toStdString()},
                        {"vendor_id", device->desc().vendor_id},
                        {"product_id", device->desc().product_id},
                        {"sideload", device->sideload()},
                        {"via_stack", device->via_stack()}});
    }
    for (const auto& [device, reason] : found.blocked) {
        list.push_back({{"title", device->title().toStdString()},
                        {"kind", "blocked"},
                        {"path", device->desc().path.toStdString()},
                        {"vendor_id", device->desc().vendor_id},
                        {"product_id", device->desc().product_id},
                        {"sideload", device->sideload()},
                        {"via_stack", device->via_stack()},
                        {"reason", reason.toStdString()}});
    }
    out << QString::fromStdString(list.dump(2)) << '\n';
}

// Lists the blocked devices first, with the hint about the udev rule directly below them, and then
// the usable ones. The line for no devices appears only when both lists are empty.
void print_text(const Found& found, QTextStream& out)
{
    const DeviceList& devices = found.devices;
    if (devices.empty() && found.blocked.empty()) {
        out << "no devices found\n";
        return;
    }
    for (const auto& [device, reason] : found.blocked) {
        out << device->title() << " (blocked " << hex4(device->desc().vendor_id) << ':'
            << hex4(device->desc().product_id) << ", " << QString::fromUtf8(device->desc().path)
            << "): cannot be opened: " << reason << '\n';
    }
    if (!found.blocked.empty()) {
        out << "'kelo-cli udev-rule --install' installs the udev rule that lets you open "
            << (found.blocked.size() == 1 ? "it" : "them") << '\n';
    }
    for (const auto& device : devices) {
        const char* kind = device_kind(*device);
        out << device->title() << " (" << kind;
        // For a dummy the IDs are left out: it reads "title (dummy, path)", where a keyboard reads
        // "title (keyboard vendor:product, path)". kind is a plain C string, so == would compare
        // addresses instead of the text.
        if (qstrcmp(kind, "dummy") != 0) {
            out << ' ' << hex4(device->desc().vendor_id) << ':' << hex4(device->desc().product_id);
        }
        out << ", " << QString::fromUtf8(device->desc().path) << ")\n";
    }
}

// Blocked keyboards are printed but do not count as usable, so a scan that finds only blocked ones
// lists them and still returns 1.
int list_devices(const CommandArguments& args, QTextStream& out, QTextStream&)
{
    const ListOptions options = list_options(args);
    const Found found = discover(options);
    if (options.json) {
        print_json(found, out);
    } else {
        print_text(found, out);
    }
    // Nothing to work with is a failure for scripts, as it is for the user.
    return found.devices.empty() ? 1 : 0;
}

// Makes the rules from the same scan that list uses. Without --install only the rules go to out,
// so the output can be redirected into a file as it is; the message after an installation goes to
// err.
int udev_rule(const CommandArguments& args, QTextStream& out, QTextStream& err)
{
    const ListOptions options = list_options(args);
    const Found found = discover(options);
    // Dummies are dropped, as there is no attached hardware behind them for udev to match. The
    // blocked devices are added because they are the ones the user cannot open yet.
    DeviceList attached;
    for (const auto& device : found.devices) {
        if (!dynamic_cast<const KeloDummyKeyboard*>(device.get()))
            attached.push_back(device);
    }
    for (const auto& entry : found.blocked)
        attached.push_back(entry.device);
    const QString rules = udev_rules_to_install(attached);
    if (!options.install) {
        out << rules;
        return 0;
    }
    const QString target = install_udev_rules(rules);
    err << "kelo-cli udev-rule: installed " << target
        << "; udev reloaded its rules and applied them (unplug and replug a keyboard that still cannot be opened)\n";
    return 0;
}

} // namespace

KELO_CLI_COMMAND(list, "list", "[--json] [--verbose] [--via-definitions FILE] [--sideload FILE] [--dummy FILE]",
                 "lists the keyboards and bootloaders found, as the device selector would, and those that cannot be "
                 "opened; fails when none can be used",
                 (CommandOptions{
                     {"json"}, {"verbose"}, {"via-definitions", "FILE"}, {"sideload", "FILE"}, {"dummy", "FILE"}}),
                 list_devices);
KELO_CLI_COMMAND(udev_rule, "udev-rule", "[--install] [--verbose] [--via-definitions FILE] [--sideload FILE]",
                 "prints (or installs, through pkexec) the udev rule file that lets you open the keyboards attached",
                 (CommandOptions{{"install"}, {"verbose"}, {"via-definitions", "FILE"}, {"sideload", "FILE"}}),
                 udev_rule);

} // namespace kelo::cli
