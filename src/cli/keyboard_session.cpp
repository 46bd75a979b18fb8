/*
 * Finds, opens and holds the keyboard a console command works on, and reports an unlock on the
 * console. The KeyboardSession constructor just copies option values; the first call to entry()
 * runs open(), which loads definition files into a refresh object, runs one discovery, picks a
 * keyboard and opens it. Later calls return that same keyboard, while after a failed open nothing
 * is stored and the next call tries again. ConsoleUnlockForm works apart from this: its callbacks
 * print the keys to hold and the counter to a stream it holds by reference.
 */
#include "cli/keyboard_session.h"

#include "core/devices/autorefresh_thread.h"
#include "core/devices/via_collection_cache.h"
#include "core/util/error.h"
#include "core/util/input_file.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QFile>

namespace kelo::cli {

namespace {

// Runs `load` on the file's bytes; its errors name the option and the file.
template <typename Load>
void load_file(const QString& option, const QString& path, qint64 max_bytes, const char* kind, Load load)
{
    // Reading and loading share one try block, so an error from either gets the same prefix, as in
    // "--sideload board.json: reason". Exceptions of types other than Error pass through
    // unchanged.
    try {
        load(read_input_file(path, max_bytes, kind));
    } catch (const Error& e) {
        throw Error(QStringLiteral("%1 %2: %3").arg(option, path, e.message()));
    }
}

// The window's cached collection, when there is one. A broken cache is
// passed over with a warning, as the window does at start-up.
void load_cached_collection(AutorefreshThread& refresh)
{
    const QString cached = cached_via_collection_file();
    // Having no cached collection is a normal state, so it passes without a warning.
    if (!QFile::exists(cached)) {
        return;
    }
    try {
        refresh.load_via_stack(read_input_file(cached, VIA_COLLECTION_FILE_MAX_BYTES, "a VIA definition collection"));
    } catch (const Error& e) {
        qWarning().noquote() << QStringLiteral("Failed to parse stored %1: %2")
                                    .arg(QLatin1String(VIA_COLLECTION_CACHE_FILE), e.message());
    }
}

// The first match in discovery order wins. Dummy keyboards are skipped even when the path names
// them, and the error text differs by whether a path was asked for.
std::shared_ptr<KeloKeyboard> find_keyboard(const DeviceList& devices, const QString& path)
{
    for (const auto& device : devices) {
        auto keyboard = std::dynamic_pointer_cast<KeloKeyboard>(device);
        if (keyboard && !std::dynamic_pointer_cast<KeloDummyKeyboard>(device) &&
            (path.isEmpty() || keyboard->desc().path == path.toUtf8())) {
            return keyboard;
        }
    }
    if (path.isEmpty()) {
        throw Error("no keyboard found");
    }
    throw Error(QStringLiteral("no keyboard at %1").arg(path));
}

} // namespace

CommandOptions with_keyboard_options(CommandOptions own)
{
    // The shared options go in front of the command's own, whose order is kept.
    own.insert(own.begin(), {{"device", "PATH"}, {"via-definitions", "FILE"}, {"sideload", "FILE"}});
    return own;
}

// An option that was not given becomes an empty string, which the rest of the class takes as "not
// given"; an empty value typed by the user therefore counts the same.
KeyboardSession::KeyboardSession(const CommandArguments& args)
    : path_(args.value("device").value_or(QString())), collection_(args.value("via-definitions").value_or(QString())),
      sideload_(args.value("sideload").value_or(QString()))
{
}

KeloKeyboard& KeyboardSession::entry()
{
    if (!entry_)
        open();
    return *entry_;
}

void KeyboardSession::open()
{
    // The refresh thread's discovery and definition rules, run once on this
    // thread (the thread itself is never started).
    AutorefreshThread refresh;
    DeviceList devices;
    // The direct connection runs the lambda inside refresh.update(), on this thread, so devices is
    // filled when that call returns and no event loop is needed. The list is captured by reference
    // and must outlive the update.
    QObject::connect(
        &refresh, &AutorefreshThread::devices_updated, &refresh,
        [&devices](const DeviceList& found, bool) { devices = found; }, Qt::DirectConnection);
    // A collection named by the user is used in place of the cached one, not in addition to it. An
    // Error while loading it ends the command, whereas one from the cached collection just gives a
    // warning.
    if (collection_.isEmpty()) {
        load_cached_collection(refresh);
    } else {
        load_file(QStringLiteral("--via-definitions"), collection_, VIA_COLLECTION_FILE_MAX_BYTES,
                  "a VIA definition collection", [&](const QByteArray& data) { refresh.load_via_stack(data); });
    }
    if (!sideload_.isEmpty()) {
        load_file(QStringLiteral("--sideload"), sideload_, DEFINITION_FILE_MAX_BYTES, "a keyboard definition",
                  [&](const QByteArray& data) { refresh.sideload_via_json(data); });
    }
    // Has to follow the loads above, because discovery uses the definitions they put into refresh.
    refresh.update(true, true);

    // Kept only once it is open: a keyboard that failed to open is never handed out.
    std::shared_ptr<KeloKeyboard> entry = find_keyboard(devices, path_);
    const std::optional<nlohmann::ordered_json> definition = refresh.definition_for(*entry);
    try {
        entry->open(definition);
    } catch (const ProtocolError& e) {
        throw Error(e.summary(QStringLiteral(" ")));
    } catch (const Error& e) {
        // A keyboard that is neither sideloaded nor from a collection did not get its definition
        // from a file, so its error goes on unchanged. For the others the source is put in front,
        // and sideload is tested first.
        if (!entry->sideload() && !entry->via_stack()) {
            throw;
        }
        // The definition came from a file: say which.
        const QString source = entry->sideload()       ? QStringLiteral("--sideload %1").arg(sideload_)
                               : collection_.isEmpty() ? QStringLiteral("the cached VIA definition collection")
                                                       : QStringLiteral("--via-definitions %1").arg(collection_);
        throw Error(QStringLiteral("%1: %2").arg(source, e.message()));
    }
    entry_ = std::move(entry);
}

ConsoleUnlockForm::ConsoleUnlockForm(QTextStream& out, int poll_interval_ms)
    : PollingUnlockForm(poll_interval_ms), out_(out)
{
}

void ConsoleUnlockForm::on_started(UnlockSession& session)
{
    out_ << "The keyboard is locked. Hold these keys (row,col) until it unlocks:";
    for (const auto& [row, col] : session.keys()) {
        out_ << " (" << row << ',' << col << ')';
    }
    out_ << '\n';
    out_.flush();
    // Forgets the counter of an earlier unlock, so the first progress call prints even when the
    // new counter starts at the value the last one ended on.
    last_counter_ = -1;
}

void ConsoleUnlockForm::on_progress(UnlockSession& session)
{
    // Polls that find the counter unchanged print nothing: the readings 50, 50, 49 give two lines,
    // "counter 50" and "counter 49".
    if (session.counter() != last_counter_) {
        last_counter_ = session.counter();
        out_ << "counter " << session.counter() << '\n';
        out_.flush();
    }
}

} // namespace kelo::cli
