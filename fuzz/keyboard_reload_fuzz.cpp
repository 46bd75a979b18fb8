// A whole keyboard reload fed arbitrary replies: the device is replaced by a
// source of fuzzed bytes. The first input byte picks how the definition is
// served: from the input like every other reply (reaching the size bound and
// the decompressor), or from one of a few valid compressed definitions so
// that the keymap, encoder and layout-option reads see fuzzed replies too.
// Each further reply takes a length byte (0-32, so short replies occur) and
// that many bytes. After the reload, a reset key write runs the unlock
// procedure against fuzzed status and poll replies.
#include "core/definition/lzma_codec.h"
#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using kelo::Error;

const char* const DEFINITIONS[] = {
    R"({"name":"a","matrix":{"rows":2,"cols":3},"layouts":{"labels":["x"],"keymap":[["0,0","0,1","1,2",)"
    R"("0,0\n\n\n\n\n\n\n\n\ne","0,1\n\n\n\n\n\n\n\n\ne"]]}})",
    R"({"name":"b","matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0"]]},"customKeycodes":[{"name":"X"}],)"
    R"("kelo":{"midi":"advanced"}})",
    R"({"name":"c","matrix":{"rows":16,"cols":16},"layouts":{"keymap":[["15,15","0,0"]]}})",
};

class FuzzedDevice {
public:
    FuzzedDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    QByteArray answer(const QByteArray& request)
    {
        const auto command = static_cast<uint8_t>(request.at(0));
        const int sub = request.size() > 1 ? static_cast<uint8_t>(request.at(1)) : -1;
        if (definition_ && command == kelo::CMD_VIA_KELO_PREFIX &&
            (sub == kelo::CMD_KELO_GET_SIZE || sub == kelo::CMD_KELO_GET_DEFINITION)) {
            return serve_definition(request, sub);
        }
        if (position_ >= size_) {
            throw Error("failed to communicate with the device");
        }
        const size_t length = data_[position_++] % (kelo::MSG_LEN + 1);
        QByteArray reply;
        for (size_t i = 0; i < length && position_ < size_; ++i) {
            reply.append(static_cast<char>(data_[position_++]));
        }
        return reply;
    }

    void use_definition(QByteArray compressed) { definition_ = std::make_unique<QByteArray>(std::move(compressed)); }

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

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    std::unique_ptr<QByteArray> definition_;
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
    static const bool form_installed = [] {
        kelo::Unlocker::set_form(std::make_shared<kelo::PollingUnlockForm>(0, 20));
        return true;
    }();
    (void)form_installed;

    FuzzedDevice device(data + 1, size - 1);
    const uint8_t mode = data[0] % 4;
    if (mode > 0) {
        device.use_definition(compressed[mode - 1]);
    }
    kelo::Keyboard keyboard(nullptr, [&device](kelo::HidHandle*, const QByteArray& request, int) {
        if (request.size() > kelo::MSG_LEN) {
            throw Error("message must be less than 32 bytes");
        }
        return device.answer(request);
    });
    try {
        keyboard.reload();
        if (!keyboard.layout.empty()) {
            const auto& [position, code] = *keyboard.layout.begin();
            keyboard.set_key(std::get<0>(position), std::get<1>(position), std::get<2>(position),
                             code == kelo::RESET_KEYCODE ? QStringLiteral("KC_A") : kelo::RESET_KEYCODE);
        }
        keyboard.matrix_poll();
        keyboard.get_uid();
    } catch (const Error&) {
    }
    return 0;
}
