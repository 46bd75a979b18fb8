// kelo-cli list: the devices the program would offer, found the way its
// refresh thread finds them.

#include "cli/command.h"

#include "core/devices/autorefresh_thread.h"
#include "core/devices/via_collection_cache.h"
#include "core/util/error.h"
#include "core/util/input_file.h"

#include <nlohmann/json.hpp>

#include <QFile>

namespace kelo::cli {

namespace {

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

struct ListOptions {
    bool json = false;
    bool verbose = false;
    QString via_definitions;
    QString sideload;
    QString dummy;
};

// Returns false (after saying why on `err`) when the arguments are wrong.
bool parse_options(const QStringList& args, ListOptions& options, QTextStream& err)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString* file = nullptr;
        if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (arg == QLatin1String("--via-definitions")) {
            file = &options.via_definitions;
        } else if (arg == QLatin1String("--sideload")) {
            file = &options.sideload;
        } else if (arg == QLatin1String("--dummy")) {
            file = &options.dummy;
        } else {
            err << "kelo-cli list: unknown argument '" << arg << "'\n";
            return false;
        }
        if (file) {
            if (i + 1 >= args.size()) {
                err << "kelo-cli list: " << arg << " needs a file name\n";
                return false;
            }
            *file = args[++i];
        }
    }
    if (!options.sideload.isEmpty() && !options.dummy.isEmpty()) {
        // Each replaces the other's ids, so together one would be ignored.
        err << "kelo-cli list: --sideload and --dummy cannot be used together\n";
        return false;
    }
    return true;
}

DeviceList discover(const ListOptions& options)
{
    AutorefreshThread refresh;
    DeviceList devices;
    QObject::connect(
        &refresh, &AutorefreshThread::devices_updated, &refresh,
        [&devices](const DeviceList& found, bool) { devices = found; }, Qt::DirectConnection);
    if (!options.via_definitions.isEmpty()) {
        refresh.load_via_stack(read_input_file(options.via_definitions, VIA_COLLECTION_FILE_MAX_BYTES, "a VIA definition collection"));
    }
    if (!options.sideload.isEmpty()) {
        refresh.sideload_via_json(read_input_file(options.sideload, DEFINITION_FILE_MAX_BYTES, "a VIA definition"));
    }
    if (!options.dummy.isEmpty()) {
        refresh.load_dummy(read_input_file(options.dummy, DEFINITION_FILE_MAX_BYTES, "a keyboard definition"));
    }
    refresh.update(!options.verbose, true);
    return devices;
}

void print_json(const DeviceList& devices, QTextStream& out)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& device : devices) {
        list.push_back({{"title", device->title().toStdString()},
                        {"kind", device_kind(*device)},
                        {"path", device->desc().path.toStdString()},
                        {"vendor_id", device->desc().vendor_id},
                        {"product_id", device->desc().product_id},
                        {"sideload", device->sideload()},
                        {"via_stack", device->via_stack()}});
    }
    out << QString::fromStdString(list.dump(2)) << '\n';
}

void print_text(const DeviceList& devices, QTextStream& out)
{
    if (devices.empty()) {
        out << "no devices found\n";
        return;
    }
    for (const auto& device : devices) {
        const char* kind = device_kind(*device);
        out << device->title() << " (" << kind;
        if (qstrcmp(kind, "dummy") != 0) {
            out << ' ' << hex4(device->desc().vendor_id) << ':' << hex4(device->desc().product_id);
        }
        out << ", " << QString::fromUtf8(device->desc().path) << ")\n";
    }
}

int list_devices(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ListOptions options;
    if (!parse_options(args, options, err)) {
        return 2;
    }
    const DeviceList devices = discover(options);
    if (options.json) {
        print_json(devices, out);
    } else {
        print_text(devices, out);
    }
    return 0;
}

} // namespace

KELO_CLI_COMMAND(list, "list", "[--json] [--verbose] [--via-definitions FILE] [--sideload FILE] [--dummy FILE]",
                 "lists the keyboards and bootloaders found, as the device selector would", list_devices);

} // namespace kelo::cli
