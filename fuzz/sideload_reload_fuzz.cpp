// A stock-firmware keyboard opened with a hand-loaded definition, both from
// the input: the first byte picks the VIA protocol version the keyboard
// reports (9 to 14, so that the version refused is met too) and bit 3 whether
// the bytes after the definition answer every further request; the next two
// bytes give the length of the definition text, read with the bounded JSON
// reader as a sideloaded file is. Each further reply takes a length byte
// (0-32) and that many bytes. After the reload, the reads and writes of each
// version run once.
#include "core/hid/transport.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"
#include "fuzzed_device.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

class StockKeyboard {
public:
    StockKeyboard(const uint8_t* data, size_t size, int via_version) : replies_(data, size), via_(via_version) {}

    QByteArray answer(const QByteArray& request)
    {
        if (static_cast<uint8_t>(request.at(0)) == kelo::CMD_VIA_GET_PROTOCOL_VERSION) {
            QByteArray reply = request.leftJustified(kelo::MSG_LEN, '\0');
            reply[1] = 0;
            reply[2] = static_cast<char>(via_);
            return reply;
        }
        // Stock firmware: the extension is an unknown command.
        if (static_cast<uint8_t>(request.at(0)) == kelo::CMD_VIA_KELO_PREFIX)
            return QByteArray(1, '\xff') + request.mid(1, kelo::MSG_LEN - 1);
        return replies_.next();
    }

private:
    kelo::fuzz::FuzzedReplies replies_;
    int via_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int via = 9 + data[0] % 6;
    const size_t length = std::min<size_t>(size - 3, data[1] | size_t{data[2]} << 8);
    const QByteArray text(reinterpret_cast<const char*>(data + 3), static_cast<int>(length));
    nlohmann::ordered_json definition;
    try {
        definition = kelo::parse_bounded_json(text, QStringLiteral("the definition"));
    } catch (const kelo::Error&) {
        return 0;
    }
    StockKeyboard device(data + 3 + length, size - 3 - length, via);
    kelo::Keyboard keyboard(
        nullptr, kelo::fuzz::fuzzed_send([&device](const QByteArray& request) { return device.answer(request); }));
    try {
        keyboard.reload(definition);
        keyboard.matrix_poll();
        if (!keyboard.layout().empty()) {
            const auto& [position, code] = *keyboard.layout().begin();
            keyboard.set_key(std::get<0>(position), std::get<1>(position), std::get<2>(position),
                             code == QStringLiteral("KC_A") ? QStringLiteral("KC_B") : QStringLiteral("KC_A"));
        }
        if (!keyboard.encoder_layout().empty()) {
            const auto& [position, code] = *keyboard.encoder_layout().begin();
            keyboard.set_encoder(std::get<0>(position), std::get<1>(position), std::get<2>(position),
                                 code == QStringLiteral("KC_A") ? QStringLiteral("KC_B") : QStringLiteral("KC_A"));
        }
        keyboard.set_layout_options(keyboard.layout_options() + 1);
        keyboard.save_macro();
    } catch (const kelo::Error&) {
    }
    return 0;
}
