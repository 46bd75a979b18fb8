#include "core/devices/autorefresh_thread.h"

#include "core/devices/discovery.h"
#include "core/devices/kelo_device.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"

#include <nlohmann/json.hpp>

#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <set>

namespace kelo {

namespace {

using Json = nlohmann::ordered_json;

std::shared_ptr<const Json> parse_json(const QByteArray& data, const char* subject)
{
    return std::make_shared<const Json>(parse_bounded_json(data, QLatin1String(subject)));
}

// A vendor or product id of a hand-loaded definition: hexadecimal text with
// or without a leading "0x".
int parse_hex_id(const Json& document, const char* member)
{
    const QString name = QLatin1String(member);
    if (!document.is_object() || !document.contains(member)) {
        throw Error(QStringLiteral("the definition has no %1").arg(name));
    }
    const Json& value = document.at(member);
    if (!value.is_string()) {
        throw Error(QStringLiteral("%1 of the definition is not hexadecimal text").arg(name));
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    // Digits are checked by hand because toInt would also accept a sign or surrounding blanks. The
    // limit of 128 keeps the argument within what isxdigit allows.
    const auto is_hex_digit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), is_hex_digit);
    // toInt clears ok when the number does not fit an int, so overlong text fails like bad text.
    // "0xFEED" becomes "FEED" and then 65261.
    const int id = ok ? digits.toInt(&ok, 16) : 0;
    if (!ok) {
        throw Error(QStringLiteral("%1 of the definition is not hexadecimal text: %2").arg(name, text));
    }
    return id;
}

// A replug at the same path counts as a change: the old handle is dead and
// the device there may be another keyboard.
std::set<QByteArray> paths_of(const DeviceList& devices)
{
    std::set<QByteArray> paths;
    for (const auto& device : devices) {
        paths.insert(device_identity(device->desc()));
    }
    return paths;
}

// What tells two lists of blocked keyboards apart for the user: which
// devices, and why each is blocked.
std::set<std::pair<QByteArray, QString>> blocked_of(const BlockedList& blocked)
{
    std::set<std::pair<QByteArray, QString>> seen;
    for (const auto& entry : blocked) {
        seen.emplace(device_identity(entry.device->desc()), entry.reason);
    }
    return seen;
}

} // namespace

// Rethrows the stored exception to find out its type; the more specific Error is tried first.
QString describe_exception(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return QStringLiteral("%1: %2").arg(QLatin1String(e.type_name()), e.message());
    } catch (const std::exception& e) {
        return QStringLiteral("std::exception: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

AutorefreshThread::AutorefreshThread(std::chrono::milliseconds poll_interval, QObject* parent)
    : QThread(parent), via_stack_json_(std::make_shared<const Json>(Json{{"definitions", Json::object()}})),
      poll_interval_(poll_interval)
{
    qRegisterMetaType<kelo::DeviceList>("kelo::DeviceList");
    qRegisterMetaType<kelo::BlockedList>("kelo::BlockedList");
}

AutorefreshThread::~AutorefreshThread()
{
    request_stop();
    wait();
}

void AutorefreshThread::start()
{
    QThread::start();
}

void AutorefreshThread::request_stop()
{
    // Setting the flag under the mutex prevents a lost wake-up between the flag test and the wait
    // in wait_for_stop.
    QMutexLocker locker(&stop_mutex_);
    stop_requested_ = true;
    stop_condition_.wakeAll();
}

bool AutorefreshThread::stop_requested() const
{
    QMutexLocker locker(&stop_mutex_);
    return stop_requested_;
}

// Sleeps for the interval but returns as soon as a stop is requested, or at once if it already
// was. An early wake-up without a stop merely brings the next poll forward.
bool AutorefreshThread::wait_for_stop(std::chrono::milliseconds timeout)
{
    QMutexLocker locker(&stop_mutex_);
    if (!stop_requested_) {
        stop_condition_.wait(&stop_mutex_, QDeadlineTimer(timeout));
    }
    return stop_requested_;
}

void AutorefreshThread::run()
{
    // An exception must not escape a thread's run function; it is reported as text and the thread
    // ends.
    try {
        body();
    } catch (...) {
        emit thread_failed(describe_exception(std::current_exception()));
    }
}

void AutorefreshThread::body()
{
    while (!stop_requested()) {
        // Refreshing before the first wait delivers the initial list without delay.
        update(true, false);
        if (wait_for_stop(poll_interval_)) {
            break;
        }
    }
}

void AutorefreshThread::update(bool quiet, bool hard)
{
    std::shared_ptr<const Json> via_stack;
    int vid = 0;
    int pid = 0;
    {
        QMutexLocker locker(&mutex_);
        if (locked_) {
            return;
        }
        via_stack = via_stack_json_;
        vid = sideload_vid_;
        pid = sideload_pid_;
    }

    // Enumeration and the raw HID test can take a while: never under the
    // mutex, so the GUI thread is not held up.
    BlockedList blocked;
    DeviceList found = find_kelo_devices(*via_stack, vid, pid, quiet, &blocked);

    QMutexLocker locker(&mutex_);
    if (locked_) {
        return;
    }
    // Told first, so that a receiver of the device list sees the blocked
    // keyboards of the same refresh.
    if (hard || blocked_of(blocked) != blocked_of(blocked_)) {
        blocked_ = blocked;
        emit blocked_updated(blocked);
    }
    const std::set<QByteArray> new_paths = paths_of(found);
    if (!hard && new_paths == paths_of(devices_)) {
        return;
    }
    devices_ = found;
    const QByteArray old_path = current_device_ ? device_identity(current_device_->desc()) : QByteArrayLiteral("blank");
    const bool changed = hard || new_paths.count(old_path) == 0;
    emit devices_updated(found, changed);
}

void AutorefreshThread::lock()
{
    // Does not wait for a search in progress; update sees the flag when it comes to store its
    // result.
    QMutexLocker locker(&mutex_);
    locked_ = true;
}

void AutorefreshThread::unlock()
{
    QMutexLocker locker(&mutex_);
    locked_ = false;
}

void AutorefreshThread::load_via_stack(const QByteArray& data)
{
    std::shared_ptr<const Json> collection = parse_json(data, "the VIA definition collection");
    const auto definitions = collection->find("definitions");
    if (!collection->is_object() || definitions == collection->end() || !definitions->is_object()) {
        throw Error("the VIA definition collection has no \"definitions\" object");
    }
    QMutexLocker locker(&mutex_);
    via_stack_json_ = std::move(collection);
}

void AutorefreshThread::sideload_via_json(const QByteArray& data)
{
    {
        // All three are checked before any is stored: a file that fails half
        // way must not pair its document with the ids of the previous one
        // (the dummy keyboard would then open on the refused file).
        std::shared_ptr<const Json> document = parse_json(data, "the definition");
        const int vid = parse_hex_id(*document, "vendorId");
        const int pid = parse_hex_id(*document, "productId");
        QMutexLocker locker(&mutex_);
        sideload_json_ = std::move(document);
        sideload_vid_ = vid;
        sideload_pid_ = pid;
    }
    update(true, false);
}

void AutorefreshThread::load_dummy(const QByteArray& data)
{
    bool reopen = false;
    {
        std::shared_ptr<const Json> document = parse_json(data, "the definition");
        QMutexLocker locker(&mutex_);
        sideload_json_ = std::move(document);
        sideload_vid_ = 0;
        sideload_pid_ = 0;
        // The offline keyboard keeps its path whatever its definition: selected, it is opened anew on this one,
        // or it would go on showing (and editing) the previous definition.
        reopen = current_device_ && current_device_->desc().path == DUMMY_KEYBOARD_PATH;
    }
    update(true, reopen);
}

void AutorefreshThread::set_device(std::shared_ptr<KeloDevice> device)
{
    QMutexLocker locker(&mutex_);
    // update compares this device's path with each new list.
    current_device_ = std::move(device);
}

DeviceList AutorefreshThread::devices() const
{
    QMutexLocker locker(&mutex_);
    return devices_;
}

BlockedList AutorefreshThread::blocked() const
{
    QMutexLocker locker(&mutex_);
    return blocked_;
}

std::shared_ptr<KeloDevice> AutorefreshThread::current_device() const
{
    QMutexLocker locker(&mutex_);
    return current_device_;
}

bool AutorefreshThread::locked() const
{
    QMutexLocker locker(&mutex_);
    return locked_;
}

// Hands out shared ownership, so a document stays alive for its holder even when another is loaded
// meanwhile.
std::shared_ptr<const nlohmann::ordered_json> AutorefreshThread::sideload_json() const
{
    QMutexLocker locker(&mutex_);
    return sideload_json_;
}

int AutorefreshThread::sideload_vid() const
{
    QMutexLocker locker(&mutex_);
    return sideload_vid_;
}

int AutorefreshThread::sideload_pid() const
{
    QMutexLocker locker(&mutex_);
    return sideload_pid_;
}

std::shared_ptr<const nlohmann::ordered_json> AutorefreshThread::via_stack_json() const
{
    QMutexLocker locker(&mutex_);
    return via_stack_json_;
}

std::optional<nlohmann::ordered_json> AutorefreshThread::via_definition(const QString& via_id) const
{
    // Holding the pointer keeps the collection alive during the lookup, even if load_via_stack
    // replaces it.
    const std::shared_ptr<const Json> collection = via_stack_json();
    const Json& definitions = collection->at("definitions");
    const auto it = definitions.find(via_id.toStdString());
    if (it == definitions.end()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<nlohmann::ordered_json> AutorefreshThread::definition_for(const KeloDevice& device) const
{
    // Comes first, so a sideloaded device gets the hand-loaded document without a look into the
    // collection.
    if (device.sideload()) {
        if (const auto document = sideload_json()) {
            return *document;
        }
        return std::nullopt;
    }
    // Has to precede the cast below, which is valid only for keyboards.
    if (!device.via_stack()) {
        return std::nullopt;
    }
    // Only keyboards come from the collection.
    const QString via_id = static_cast<const KeloKeyboard&>(device).via_id();
    std::optional<nlohmann::ordered_json> definition = via_definition(via_id);
    if (!definition) {
        // The collection was replaced since discovery listed it.
        throw Error(QStringLiteral("the VIA definition collection has no keyboard %1").arg(via_id));
    }
    return definition;
}

} // namespace kelo
