#include "cli/keyboard_session.h"

#include "core/devices/discovery.h"
#include "core/util/error.h"

namespace kelo::cli {

namespace {

// Takes "--device PATH" out of `args`; empty when it is not there.
QByteArray take_device_option(QStringList& args)
{
    const int at = args.indexOf(QStringLiteral("--device"));
    if (at < 0) {
        return {};
    }
    if (at + 1 >= args.size()) {
        throw Error("--device needs a path");
    }
    const QByteArray path = args.at(at + 1).toUtf8();
    args.removeAt(at + 1);
    args.removeAt(at);
    return path;
}

std::shared_ptr<KeloKeyboard> find_keyboard(const QByteArray& path)
{
    for (const auto& device : find_kelo_devices(nlohmann::ordered_json::object(), std::nullopt, std::nullopt, true)) {
        auto keyboard = std::dynamic_pointer_cast<KeloKeyboard>(device);
        if (keyboard && (path.isEmpty() || keyboard->desc().path == path)) {
            return keyboard;
        }
    }
    if (path.isEmpty()) {
        throw Error("no keyboard found");
    }
    throw Error(QStringLiteral("no keyboard at %1").arg(QString::fromUtf8(path)));
}

} // namespace

KeyboardSession::KeyboardSession(QStringList& args) : entry_(find_keyboard(take_device_option(args)))
{
    try {
        entry_->open(std::nullopt);
    } catch (const ProtocolError&) {
        throw Error("Unsupported protocol version!");
    }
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
    last_counter_ = -1;
}

void ConsoleUnlockForm::on_progress(UnlockSession& session)
{
    if (session.counter() != last_counter_) {
        last_counter_ = session.counter();
        out_ << "counter " << session.counter() << '\n';
        out_.flush();
    }
}

} // namespace kelo::cli
