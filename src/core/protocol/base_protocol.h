#pragma once

#include "core/definition/key.h"
#include "core/definition/keyboard_definition.h"
#include "core/hid/hid_backend.h"
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/constants.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kelo {

class Keyboard;
class KeyboardNotifier;

// The transport a connection sends every request through: one request of at
// most MSG_LEN bytes, the reply, and the number of attempts. The default is
// hid_send on the open handle; the offline keyboard installs one that always
// raises, tests and the fuzzer install their own.
using UsbSend = std::function<QByteArray(HidHandle* dev, const QByteArray& request, int retries)>;

// hid_send on `dev`; throws "the device is not open" for a null handle.
QByteArray default_usb_send(HidHandle* dev, const QByteArray& request, int retries);

// (layer, row, col) of a keymap entry, or (layer, encoder, direction) of an
// encoder assignment (direction 0 clockwise, 1 counter-clockwise).
using KeymapKey = std::tuple<int, int, int>;

// The state and helpers every feature group of the connection shares.
//
// The connection `Keyboard` is composed of feature groups, each a class in
// its own header/source pair that derives virtually from BaseProtocol:
//
//     // protocol_lighting.h
//     class ProtocolLighting : public virtual BaseProtocol {
//     public:
//         bool lighting_qmk_rgblight = false;   // the group's own fields
//         virtual void reload_persistent_rgb(); // its reload steps ...
//         virtual void set_qmk_rgblight_brightness(int value); // ... and writes
//     };
//
// A group reaches everything it needs through this base: the transport
// (send(), or usb_send and dev directly), the protocol versions, the
// definition and the matrix, and the whole connection through keyboard()
// (for example `Unlocker::unlock(keyboard())` before a sensitive write, or
// another group's operation). Keyboard lists the groups as bases and calls
// their reload steps from reload() in the fixed order. Operations are
// virtual so that DummyKeyboard can replace every one that would talk to a
// device; a group adds its offline replacements to DummyKeyboard.
//
// Fields keep the names of the protocol's description and are public: the
// editors read them directly and change the keyboard only through the
// operations.
class BaseProtocol {
public:
    virtual ~BaseProtocol();
    BaseProtocol(const BaseProtocol&) = delete;
    BaseProtocol& operator=(const BaseProtocol&) = delete;

    // The open device (not owned: the device entry owns and closes it) and
    // the transport.
    HidHandle* dev = nullptr;
    UsbSend usb_send;

    // Protocol versions, -1 until read. Held wide enough that any value a
    // keyboard answers stays distinct from -1.
    int64_t via_protocol = -1;
    int64_t kelo_protocol = -1;
    // The keyboard's 64-bit id; absent (shown as -1) until read and for a
    // keyboard without the extension.
    std::optional<uint64_t> keyboard_id;

    // The whole definition document; absent until the reload accepted one.
    std::optional<nlohmann::ordered_json> definition;
    // True when the definition was handed in instead of read from the device.
    bool sideload = false;

    // Matrix positions and encoder numbers the layout names, each once, in
    // order of first appearance.
    std::vector<std::pair<int, int>> rowcol;
    std::vector<int> encoderpos;
    int encoder_count = 0;

    // The keymap and the encoder assignments as keycode strings.
    std::map<KeymapKey, QString> layout;
    std::map<KeymapKey, QString> encoder_layout;

    int rows = 0;
    int cols = 0;
    int layers = 0;

    std::optional<std::vector<LayoutLabel>> layout_labels;
    // The 32-bit layout options; -1 while the keyboard has none.
    int64_t layout_options = -1;

    // Matrix keys (row and col set) and encoder keys (encoder_idx and
    // encoder_dir set) of the parsed layout.
    std::vector<Key> keys;
    std::vector<Key> encoders;

    // The keyboard can be updated through the product's bootloader.
    bool kebl = false;
    std::optional<std::vector<CustomKeycode>> custom_keycodes;
    std::optional<QString> midi;

    // Macro count, buffer size and buffer contents.
    int macro_count = 0;
    int macro_memory = 0;
    QByteArray macro;

    // Sends one request (at most MSG_LEN bytes) through usb_send on dev and
    // returns the reply. Transport errors leave through here unchanged.
    QByteArray send(const QByteArray& request, int retries = PROTOCOL_RETRIES);

    // Reads records 0 ... count - 1 of one dynamic table with its get
    // `operation`: each the DYNAMIC_RECORD_SIZE bytes behind the answer's
    // status byte. A status other than 0 raises "failed retrieving
    // dynamic=<operation> entry <index> from the device", and nothing read so
    // far is returned.
    std::vector<QByteArray> _retrieve_dynamic_entries(uint8_t operation, int count);

    // The keycode registry of this keyboard: the one of no keyboard until the
    // reload has read what it needs, then this keyboard's numbering and names.
    // The reload puts it in force; every operation that turns keycodes into
    // numbers or back does so under it.
    const KeycodeRegistryPtr& keycodes() const { return keycodes_; }
    // Puts keycodes() in force until the returned scope ends.
    [[nodiscard]] KeycodeRegistryScope keycodes_in_force() const { return KeycodeRegistryScope(keycodes_); }

    // Tells the editors which part of the state changed; every write that
    // reached the keyboard and every re-read notifies its section.
    KeyboardNotifier& notifier() const { return *notifier_; }

    // The connection this group is part of.
    Keyboard& keyboard();
    const Keyboard& keyboard() const;

protected:
    BaseProtocol();

protected:
    KeycodeRegistryPtr keycodes_;

private:
    std::unique_ptr<KeyboardNotifier> notifier_;
};

} // namespace kelo
