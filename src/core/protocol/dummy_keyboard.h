#pragma once

#include "core/protocol/keyboard.h"

#include <QByteArray>

#include <map>

namespace kelo {

// The dummy's fixed answers where a keyboard would be asked.
inline constexpr int DUMMY_LAYERS = 4;
inline constexpr int DUMMY_MACRO_COUNT = 16;
inline constexpr int DUMMY_MACRO_MEMORY = 900;

// The link of the offline keyboard: no device, no protocol version, and an
// answer from memory for every request an editor's operation sends to a
// keyboard of no version. The keymap, the encoders and the macro buffer read
// as empty (KC_NO, no macros) whatever was written, as the keyboard was
// opened; lighting starts from a fixed state and keeps every change, so the
// lighting editor's re-reads find what the user set; settings writes are
// taken. Any other request raises "usb_send - should not be called!", so an
// exchange the offline keyboard does not answer fails loudly.
class OfflineLink : public KeyboardLink {
public:
    OfflineLink();

    QByteArray send(const QByteArray& request, int retries = PROTOCOL_RETRIES) override;
    // There is no device to close.
    void close() override {}

private:
    QByteArray lighting_get(const QByteArray& request) const;
    void lighting_set(const QByteArray& request);

    // Lighting value (value id, or channel and value id) -> its data bytes.
    std::map<QByteArray, QByteArray> lighting_;
};

// A keyboard without hardware, built from a definition document: a Keyboard
// on an OfflineLink, so that the editors run unchanged. Open it with
// reload(document); the protocol versions and the keyboard id stay -1, so it
// has no dynamic tables (their counts stay 0) and never needs an unlock.
class DummyKeyboard : public Keyboard {
public:
    DummyKeyboard();
};

} // namespace kelo
