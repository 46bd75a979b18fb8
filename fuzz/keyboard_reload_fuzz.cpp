// A whole keyboard reload fed arbitrary replies: the device is replaced by a
// source of fuzzed bytes. The first input byte picks the keyboard:
//   bits 0-1: how a product keyboard's definition is served: from the input
//             like every other reply (reaching the size bound and the
//             decompressor), or one of a few valid compressed definitions so
//             that the keymap, encoder and layout-option reads see fuzzed
//             replies too;
//   bit 2:    instead a keyboard of stock firmware, opened with one of the
//             definitions handed in (bits 0-1 choose, a VIA v3 one among
//             them), whose VIA version reply is
//   bits 3-7: modulo 6, 9 to 14, so that the encoder
//             commands, the macro formats, the lighting channels, the
//             switch matrix rows and the keycodes version of each version
//             see fuzzed replies, and the version refused is met too.
// Each further reply takes a length byte (0-32, so short replies occur) and
// that many bytes. After the reload, a reset key write runs the unlock
// procedure against fuzzed status and poll replies, and the version-dependent
// writes and decoders run once each.
#include "core/definition/lzma_codec.h"
#include "core/hid/transport.h"
#include "core/macro/macro_action.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "fuzzed_device.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kelo::Error;

const char* const DEFINITIONS[] = {
    R"({"name":"a","matrix":{"rows":2,"cols":3},"layouts":{"labels":["x"],"keymap":[["0,0","0,1","1,2",)"
    R"("0,0\n\n\n\n\n\n\n\n\ne","0,1\n\n\n\n\n\n\n\n\ne"]]}})",
    R"({"name":"b","matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0"]]},"customKeycodes":[{"name":"X"}],)"
    R"("kelo":{"midi":"advanced"}})",
    R"({"name":"c","matrix":{"rows":16,"cols":16},"layouts":{"keymap":[["15,15","0,0"]]}})",
    R"({"name":"d","matrix":{"rows":12,"cols":20},"menus":["qmk_backlight_rgblight","qmk_rgb_matrix",)"
    R"({"label":"x","content":[]}],"layouts":{"keymap":[["11,19","0,0\n\n\n\n\n\n\n\n\ne",)"
    R"("0,1\n\n\n\n\n\n\n\n\ne"]]}})",
};

class FuzzedDevice {
public:
    FuzzedDevice(const uint8_t* data, size_t size) : replies_(data, size) {}

    QByteArray answer(const QByteArray& request)
    {
        const auto command = static_cast<uint8_t>(request.at(0));
        const int sub = request.size() > 1 ? static_cast<uint8_t>(request.at(1)) : -1;
        if (via_version_ && command == kelo::CMD_VIA_GET_PROTOCOL_VERSION) {
            QByteArray reply = request.leftJustified(kelo::MSG_LEN, '\0');
            reply[1] = 0;
            reply[2] = static_cast<char>(via_version_);
            return reply;
        }
        if (definition_ && command == kelo::CMD_VIA_KELO_PREFIX &&
            (sub == kelo::CMD_KELO_GET_SIZE || sub == kelo::CMD_KELO_GET_DEFINITION)) {
            return serve_definition(request, sub);
        }
        return replies_.next();
    }

    void use_definition(QByteArray compressed) { definition_ = std::make_unique<QByteArray>(std::move(compressed)); }
    void answer_via_version(int version) { via_version_ = version; }

private:
    QByteArray serve_definition(const QByteArray& request, int sub)
    {
        QByteArray reply(kelo::MSG_LEN, '\0');
        if (sub == kelo::CMD_KELO_GET_SIZE) {
            const auto size = static_cast<uint32_t>(definition_->size());
            for (int i = 0; i < 4; ++i) {
                reply[i] = static_cast<char>(size >> (8 * i));
            }
            return reply;
        }
        uint32_t block = 0;
        for (int i = 3; i >= 0; --i) {
            block = block << 8 | static_cast<uint8_t>(request.at(2 + i));
        }
        const QByteArray part = definition_->mid(static_cast<int>(block) * kelo::MSG_LEN, kelo::MSG_LEN);
        reply.replace(0, part.size(), part);
        return reply;
    }

    kelo::fuzz::FuzzedReplies replies_;
    std::unique_ptr<QByteArray> definition_;
    int via_version_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const std::array<QByteArray, 3> compressed = [] {
        std::array<QByteArray, 3> out;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = kelo::lzma_compress(DEFINITIONS[i], i % 2 ? kelo::LzmaContainer::Alone : kelo::LzmaContainer::Xz);
        }
        return out;
    }();
    static const std::array<nlohmann::ordered_json, 4> handed_in = [] {
        std::array<nlohmann::ordered_json, 4> out;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = nlohmann::ordered_json::parse(DEFINITIONS[i]);
        }
        return out;
    }();
    static const bool form_installed = [] {
        kelo::Unlocker::set_form(std::make_shared<kelo::PollingUnlockForm>(0, 20));
        return true;
    }();
    (void)form_installed;

    FuzzedDevice device(data + 1, size - 1);
    const uint8_t mode = data[0] % 4;
    const bool stock = (data[0] & 4) != 0;
    std::optional<nlohmann::ordered_json> sideload;
    if (stock) {
        device.answer_via_version(9 + (data[0] >> 3) % 6);
        sideload = handed_in[mode];
    } else if (mode > 0) {
        device.use_definition(compressed[mode - 1]);
    }
    kelo::Keyboard keyboard(
        nullptr, kelo::fuzz::fuzzed_send([&device](const QByteArray& request) { return device.answer(request); }));
    try {
        keyboard.reload(sideload);
        keyboard.save_macro();
        if (!keyboard.encoder_layout().empty()) {
            const auto& [position, code] = *keyboard.encoder_layout().begin();
            keyboard.set_encoder(std::get<0>(position), std::get<1>(position), std::get<2>(position),
                                 code == QStringLiteral("KC_A") ? QStringLiteral("KC_B") : QStringLiteral("KC_A"));
        }
        if (keyboard.lighting().lighting_qmk_rgb_matrix()) {
            keyboard.lighting().set_qmk_rgb_matrix_color(1, 2, 3);
            keyboard.save_rgb();
        }
        if (!keyboard.layout().empty()) {
            const auto& [position, code] = *keyboard.layout().begin();
            keyboard.set_key(std::get<0>(position), std::get<1>(position), std::get<2>(position),
                             code == kelo::RESET_KEYCODE ? QStringLiteral("KC_A") : kelo::RESET_KEYCODE);
        }
        keyboard.matrix_poll();
        keyboard.get_uid();
        // Last: a keyboard whose macros take no delay refuses this one.
        const kelo::Macro macro = {kelo::ActionText(QStringLiteral("a")), kelo::ActionDelay(12)};
        keyboard.restore_macros(nlohmann::ordered_json::array({kelo::save_macro_actions(macro)}));
    } catch (const Error&) {
    }
    return 0;
}
