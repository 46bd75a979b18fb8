/*
 * Loads the whole state of one keyboard over its link and sends edits back, holding a local copy
 * of what was read and written. A reload first gathers the definition, sizes and counts, then
 * builds the keycode registry from them, and only then reads the keymap and the other tables whose
 * numbers need that registry. Keymap and encoder edits are compared with the copy, sent, and
 * entered in the copy once the send has returned. The feature parts share the same link, and much
 * of the rest forwards to them.
 */
#include "core/protocol/keyboard.h"

#include "core/definition/definition_document.h"
#include "core/definition/definition_lighting.h"
#include "core/definition/keyboard_definition.h"
#include "core/hid/device_lock.h"
#include "core/hid/transport.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/keymap_buffer_write.h"
#include "core/protocol/via_features.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo {

namespace {

uint16_t keycode_number(const KeycodeRegistry& keycodes, const QString& code)
{
    // Numbers outside 16 bits never come back: they count as KC_NO.
    return static_cast<uint16_t>(keycodes.deserialize(code));
}

// The open device of a link, for its lock; none for the offline keyboard.
const HidHandle* handle_of(const DeviceLink* link)
{
    return link ? link->dev() : nullptr;
}

} // namespace

// The delegated constructor leaves device_link_ null and the body then fills it in. The unchecked
// downcast holds because the link was created here as a DeviceLink. A keyboard built on a link
// from outside keeps the null pointer, so it has no handle to lock and nothing to detach.
Keyboard::Keyboard(HidHandle* device, UsbSend send_function)
    : Keyboard(std::make_unique<DeviceLink>(device, std::move(send_function)))
{
    // The link made just above.
    device_link_ = static_cast<DeviceLink*>(link_.get());
}

// The link must not be null: the feature parts are initialised from *link_, which works because
// link_ is declared ahead of them. definition_ starts out pointing at an empty optional, so it can
// be dereferenced before any reload.
Keyboard::Keyboard(std::unique_ptr<KeyboardLink> link)
    : link_(std::move(link)), definition_(std::make_unique<std::optional<nlohmann::ordered_json>>())
{
    // This is set after the parts were constructed, so their constructors cannot reach the
    // keyboard through the link. Copying is deleted, so the pointer keeps naming the right object.
    link_->keyboard_ = this;
}

// Defined here because destroying definition_ needs the full JSON type, which the header only
// forward-declares.
Keyboard::~Keyboard() = default;

void Keyboard::reload()
{
    reload(std::nullopt);
}

void Keyboard::reload(const std::optional<nlohmann::ordered_json>& sideload_json)
{
    // One batch: what is read together is one state of the keyboard, and no
    // other program's request lands between the pieces of the definition.
    const DeviceLock hold(handle_of(device_link_));
    // The steps' own notifications collapse into one Reload.
    KeyboardNotifier::Batch batch(notifier());
    // Until this keyboard's registry is built, no other keyboard's numbering
    // or names apply, also when the keyboard is refused on the way.
    link_->set_keycodes(make_base_keycode_registry());
    // reload_keymap only assigns entries and removes none. Without this, positions from an earlier
    // definition or from layers that are gone would stay in the maps, and set_key would accept
    // them.
    rowcol_.clear();
    encoderpos_.clear();
    layout_.clear();
    encoder_layout_.clear();

    // The layout comes first: it settles the protocol versions and stores the definition that
    // later steps read. Together these steps supply what keycode_info() collects, such as the
    // layer, macro and tap dance counts, so they must stay above that call.
    reload_layout(sideload_json);
    reload_layers();
    reload_macros_early();
    reload_persistent_rgb();
    reload_rgb();
    reload_settings();
    reload_dynamic();
    // Everything the registry needs is known now; no keycode number is
    // turned into a name before this point.
    link_->set_keycodes(make_keyboard_keycode_registry(keycode_info()));
    // Needs the registry set just above to name the numbers, and rows_, cols_, layers_ and rowcol_
    // from the earlier steps to find them.
    reload_keymap();
    reload_macros_late();
    reload_tap_dance();
    reload_combo();
    reload_key_override();
    reload_custom_menus();
    notifier().notify(KeyboardSection::Reload);
}

void Keyboard::reload_via_protocol()
{
    if (link_->offline())
        return;
    // The version is a big-endian number in bytes 1 and 2, so 0x00 0x0C there gives 12.
    link_->set_via_protocol(Reply(send(Request{CMD_VIA_GET_PROTOCOL_VERSION})).u16_be(1));
}

void Keyboard::reload_keycodes_version()
{
    // Cleared first, so a keyboard that is not asked, or that does not handle the request, does
    // not keep the value of an earlier reload.
    keycodes_version_.reset();
    if (!stock_via_at_least(kelo_protocol(), via_protocol(), VIA_PROTOCOL_KEYCODES_VERSION))
        return;
    const Reply reply(send(Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_KEYCODES_VERSION}));
    // An unknown value id comes back as 0xFF in byte 0, the rest as sent.
    if (reply.u8(0) == CMD_VIA_GET_KEYBOARD_VALUE)
        keycodes_version_ = reply.u32_be(2);
}

void Keyboard::detach_device()
{
    if (device_link_)
        device_link_->detach();
}

// Asks for the compressed size, then fetches numbered blocks of MSG_LEN bytes until that size is
// covered. The last block is cut to what remains, so its padding never reaches the decoder. If
// MSG_LEN is 32, a size of 70 takes blocks 0, 1 and 2 and keeps 32, 32 and 6 bytes. A size of 0
// fetches no block and returns an empty array.
QByteArray Keyboard::fetch_definition()
{
    const Reply size_reply(send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_SIZE}));
    // Wider than the 32-bit reply and signed: the loop subtracts a full MSG_LEN each time, so the
    // last step may go below zero, which must end the loop and not wrap around.
    int64_t remaining = size_reply.u32_le(0);
    if (remaining > DEFINITION_MAX_COMPRESSED_SIZE) {
        throw Error(QStringLiteral("the keyboard reports a definition of %1 bytes, more than the %2 bytes allowed")
                        .arg(remaining)
                        .arg(DEFINITION_MAX_COMPRESSED_SIZE));
    }
    QByteArray compressed;
    compressed.reserve(static_cast<int>(remaining));
    for (uint32_t block = 0; remaining > 0; ++block) {
        const Reply reply(send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_DEFINITION}.u32_le(block)));
        const int take = static_cast<int>(std::min<int64_t>(remaining, MSG_LEN));
        compressed.append(reply.bytes(0, take));
        remaining -= MSG_LEN;
    }
    return compressed;
}

void Keyboard::reload_layout(const std::optional<nlohmann::ordered_json>& sideload_json)
{
    reload_via_protocol();

    sideload_ = false;
    nlohmann::ordered_json document;
    if (sideload_json) {
        // Neither the id request nor the fetch is sent on this path. On a first reload
        // kelo_protocol() therefore stays -1, and the keyboard is handled as one without the
        // extension.
        sideload_ = true;
        document = *sideload_json;
    } else {
        const Reply id_reply(send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_KEYBOARD_ID}));
        // One reply carries both values in little-endian order, the version in bytes 0 to 3 and
        // the id in bytes 4 to 11. The VIA replies read here are big-endian.
        link_->set_kelo_protocol(id_reply.u32_le(0));
        keyboard_id_ = id_reply.u64_le(4);
        document = decode_keyboard_definition(fetch_definition());
    }

    check_protocol_version();
    reload_keycodes_version();
    *definition_ = document;

    // The document is moved away here, which is why the copy in *definition_ is taken first.
    // keycode_info(), the lighting and the custom menus read that copy later.
    KeyboardDefinition parsed = load_definition(std::move(document));
    kebl_ = parsed.kebl;
    midi_ = parsed.midi;
    layout_labels_ = std::move(parsed.layout_labels);
    rows_ = parsed.rows;
    cols_ = parsed.cols;
    custom_keycodes_ = std::move(parsed.custom_keycodes);

    keys_ = std::move(parsed.keys);
    encoders_ = std::move(parsed.encoders);
    rowcol_ = std::move(parsed.rowcol);
    encoderpos_ = std::move(parsed.encoderpos);
    encoder_count_ = parsed.encoder_count;
}

// The write has to come before the lighting is read again, since the second step fetches what the
// first one changed. Controls on channel 0, and keyboards with none of the three QMK lighting
// kinds, skip the second step.
void Keyboard::set_custom_value(const CustomControl& control, const QByteArray& value)
{
    custom_.set_custom_value(control, value);
    // A menu that shows a stock lighting value changed what the lighting
    // part holds a copy of.
    if (control.channel != 0 && (lighting_.lighting_qmk_backlight() || lighting_.lighting_qmk_rgblight() ||
                                 lighting_.lighting_qmk_rgb_matrix()))
        lighting_.reload_rgb();
}

void Keyboard::reload_layers()
{
    layers_ = Reply(send(Request{CMD_VIA_GET_LAYER_COUNT})).u8(1);
}

// Returns the keymap as one block with two bytes per entry, ordered by layer, then row, then
// column. Four layers of 5 rows and 14 columns make 4 * 5 * 14 * 2 = 560 bytes. It needs the sizes
// from reload_layout and reload_layers.
QByteArray Keyboard::read_keymap_buffer()
{
    // The first factor is widened so that the product is formed in 64 bits before it is compared
    // with the limit.
    const int64_t total = int64_t{layers_} * rows_ * cols_ * 2;
    // A total of exactly 0x10000 still passes, because the last chunk then starts below that and
    // its offset fits in 16 bits.
    if (total > KEYMAP_MAX_BUFFER_SIZE) {
        throw Error(QStringLiteral("a keymap of %1 layers, %2 rows and %3 columns (%4 bytes) does not fit the "
                                   "keyboard's %5-byte buffer")
                        .arg(layers_)
                        .arg(rows_)
                        .arg(cols_)
                        .arg(total)
                        .arg(KEYMAP_MAX_BUFFER_SIZE));
    }
    QByteArray buffer;
    buffer.reserve(static_cast<int>(total));
    for (int64_t offset = 0; offset < total; offset += BUFFER_FETCH_CHUNK) {
        const auto size = static_cast<uint8_t>(std::min<int64_t>(BUFFER_FETCH_CHUNK, total - offset));
        const Reply reply(send(Request{CMD_VIA_KEYMAP_GET_BUFFER}.u16_be(static_cast<uint16_t>(offset)).u8(size)));
        // The entries begin at byte 4, after as many bytes as the request's own header has:
        // command, two offset bytes and size.
        buffer.append(reply.bytes(4, size));
    }
    return buffer;
}

// Only positions named by the layout get an entry in layout_. Other matrix positions are read with
// the buffer but dropped, and set_key and set_keys refuse them.
void Keyboard::reload_keymap()
{
    const QByteArray buffer = read_keymap_buffer();
    const Reply keymap(buffer);
    for (int layer = 0; layer < layers_; ++layer) {
        for (const auto& [row, col] : rowcol_) {
            // Checked before the offset is formed, because a column that is too large would
            // silently hit another key: with 14 columns, row 0 column 14 is the place of row 1
            // column 0.
            if (row >= rows_ || col >= cols_) {
                throw Error(QStringLiteral("malformed kelo.json, key references %1,%2 but matrix declares rows=%3 "
                                           "cols=%4")
                                .arg(row)
                                .arg(col)
                                .arg(rows_)
                                .arg(cols_));
            }
            // With 5 rows and 14 columns, layer 1, row 2, column 3 lies at 140 + 56 + 6 = 202.
            const int offset = layer * rows_ * cols_ * 2 + row * cols_ * 2 + col * 2;
            layout_[{layer, row, col}] = link_->registry().serialize(keymap.u16_be(offset));
        }
    }

    // A keyboard that has no encoder commands (stock firmware before VIA 10)
    // is never sent one, and its encoder map stays empty.
    for (int layer = 0; has_encoder_commands() && layer < layers_; ++layer) {
        for (const int encoder : encoderpos_) {
            const auto [clockwise, counter_clockwise] = read_encoder(layer, encoder);
            // In the copy, direction 0 is clockwise and 1 counter-clockwise, whichever way the
            // firmware numbers them.
            encoder_layout_[{layer, encoder, 0}] = link_->registry().serialize(clockwise);
            encoder_layout_[{layer, encoder, 1}] = link_->registry().serialize(counter_clockwise);
        }
    }

    // A definition without layout labels has no options to ask for. On a keyboard that never had
    // any, layout_options_ stays -1 and set_layout_options does nothing.
    if (layout_labels_ && !layout_labels_->empty()) {
        layout_options_ = Reply(send(Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_LAYOUT_OPTIONS})).u32_be(2);
    }
    notify_keymap_read();
}

void Keyboard::notify_keymap_read()
{
    KeyboardNotifier::Batch batch(notifier());
    notifier().notify(KeyboardSection::Keymap);
    notifier().notify(KeyboardSection::Encoders);
    notifier().notify(KeyboardSection::LayoutOptions);
}

void Keyboard::set_key(int layer, int row, int col, const QString& code)
{
    const auto entry = layout_.find({layer, row, col});
    if (entry == layout_.end()) {
        throw Error(QStringLiteral("layer %1, row %2, col %3 is not in the keymap").arg(layer).arg(row).arg(col));
    }
    if (entry->second == code) {
        return;
    }
    if (code == RESET_KEYCODE) {
        link_->require_unlocked();
    }
    send(Request{CMD_VIA_SET_KEYCODE, static_cast<uint8_t>(layer), static_cast<uint8_t>(row), static_cast<uint8_t>(col)}
             .u16_be(keycode_number(link_->registry(), code)));
    // Reached only when the send did not throw. After a failed send the old code stays, so a
    // repeated call tries again instead of being skipped as unchanged.
    entry->second = code;
    notifier().notify(KeyboardSection::Keymap);
}

void Keyboard::set_keys(const std::vector<std::pair<KeymapKey, QString>>& keys,
                        const std::function<void(int changed)>& before_write)
{
    const auto index_of = [&](const KeymapKey& key) {
        // Counts entries in the order of the keymap buffer, so the byte offset is twice the index.
        // With 5 rows and 14 columns, layer 1, row 2, column 3 is (1 * 5 + 2) * 14 + 3 = 101, at
        // byte 202.
        return (std::get<0>(key) * rows_ + std::get<1>(key)) * cols_ + std::get<2>(key);
    };
    // The last word on a position counts, as it would key by key.
    std::map<int, std::pair<KeymapKey, QString>> changes;
    for (const auto& [key, code] : keys) {
        const auto entry = layout_.find(key);
        if (entry == layout_.end()) {
            throw Error(QStringLiteral("layer %1, row %2, col %3 is not in the keymap")
                            .arg(std::get<0>(key))
                            .arg(std::get<1>(key))
                            .arg(std::get<2>(key)));
        }
        // Returning to the held code also cancels an earlier change in the same list: for a key
        // that holds KC_A, the list KC_B, KC_A sends nothing.
        if (entry->second == code)
            changes.erase(index_of(key));
        else
            changes[index_of(key)] = {key, code};
    }
    if (changes.empty())
        return;
    const bool writes_reset = std::any_of(changes.begin(), changes.end(),
                                          [](const auto& change) { return change.second.second == RESET_KEYCODE; });
    if (writes_reset)
        link_->require_unlocked();

    // Writes changes singly from a given one on. `announced` is how many of them before_write has
    // already been told about, so they are not counted twice: with 3 announced and 5 left, the
    // first three pass silently and the last two report 1 each.
    const auto one_by_one = [&](auto from, int announced) {
        for (auto change = from; change != changes.end(); ++change, --announced) {
            if (announced <= 0 && before_write)
                before_write(1);
            const auto& [key, code] = change->second;
            set_key(std::get<0>(key), std::get<1>(key), std::get<2>(key), code);
        }
    };
    // Nothing in this class clears the flag, a reload included. With 0 announced, each change is
    // reported before its own write.
    if (keymap_buffer_writes_refused_) {
        one_by_one(changes.begin(), 0);
        return;
    }

    std::map<int, uint16_t> numbers;
    for (const auto& [index, change] : changes)
        numbers[index] = keycode_number(link_->registry(), change.second);
    // An unchanged RESET is never carried along: a locked keyboard would
    // take that as a new one.
    std::map<int, uint16_t> bridgeable;
    // Entries with a known value, offered to the planner next to the changes. Matrix positions
    // that the layout does not name are absent, since the copy holds no value for them.
    for (const auto& [key, code] : layout_) {
        if (code != RESET_KEYCODE)
            bridgeable[index_of(key)] = keycode_number(link_->registry(), code);
    }

    // Groups the notifications of all writes below, including those set_key sends when the
    // fallback runs.
    KeyboardNotifier::Batch batch(notifier());
    for (const KeymapBufferWrite& write : plan_keymap_buffer_writes(numbers, bridgeable)) {
        if (before_write)
            before_write(write.changed);
        const QByteArray reply = send(Request{CMD_VIA_KEYMAP_SET_BUFFER}
                                          .u16_be(static_cast<uint16_t>(write.offset))
                                          .u8(static_cast<uint8_t>(write.data.size()))
                                          .bytes(write.data));
        const int first = write.offset / 2;
        if (!reply.isEmpty() && static_cast<uint8_t>(reply[0]) == VIA_UNHANDLED) {
            keymap_buffer_writes_refused_ = true;
            // Resumes at the first change of the refused write. The changes before it were
            // accepted and are already in the copy.
            one_by_one(changes.lower_bound(first), write.changed);
            return;
        }
        // Converts bytes to entries: a write at offset 202 with 6 bytes starts at entry 101 and
        // ends before 104. Only the changes in that range go into the copy.
        const int end = first + static_cast<int>(write.data.size()) / 2;
        for (auto change = changes.lower_bound(first); change != changes.end() && change->first < end; ++change)
            layout_[change->second.first] = change->second.second;
        notifier().notify(KeyboardSection::Keymap);
    }
}

// Follows the order of set_key: check the position, skip an equal code, unlock for RESET, send,
// then update the copy. A direction other than 0 or 1 is never in the map, so it ends in the
// error.
void Keyboard::set_encoder(int layer, int index, int direction, const QString& code)
{
    const auto entry = encoder_layout_.find({layer, index, direction});
    if (entry == encoder_layout_.end()) {
        throw Error(QStringLiteral("layer %1, encoder %2, direction %3 is not in the encoder map")
                        .arg(layer)
                        .arg(index)
                        .arg(direction));
    }
    if (entry->second == code) {
        return;
    }
    if (code == RESET_KEYCODE) {
        link_->require_unlocked();
    }
    write_encoder(layer, index, direction, keycode_number(link_->registry(), code));
    entry->second = code;
    notifier().notify(KeyboardSection::Encoders);
}

bool Keyboard::has_encoder_commands() const
{
    // kelo_protocol() is -1 without the extension, so any value from 0 up means that its encoder
    // commands can be used.
    return link_->offline() || kelo_protocol() >= 0 ||
           stock_via_at_least(kelo_protocol(), via_protocol(), VIA_PROTOCOL_ENCODERS);
}

// Stock firmware numbers the directions the other way round: 1 is clockwise.
uint8_t Keyboard::stock_encoder_direction(int direction)
{
    return direction == 0 ? 1 : 0;
}

// The extension returns both directions in one reply, at bytes 0 and 2. Stock firmware takes one
// request per direction and has the keycode at byte 4, after the length of the four request bytes.
std::pair<uint16_t, uint16_t> Keyboard::read_encoder(int layer, int encoder)
{
    const auto l = static_cast<uint8_t>(layer);
    const auto e = static_cast<uint8_t>(encoder);
    if (kelo_protocol() >= 0) {
        const Reply reply(send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_ENCODER, l, e}));
        return {reply.u16_be(0), reply.u16_be(2)};
    }
    const auto stock = [&](int direction) {
        return Reply(send(Request{CMD_VIA_ENCODER_GET_KEYCODE, l, e, stock_encoder_direction(direction)})).u16_be(4);
    };
    const uint16_t clockwise = stock(0);
    return {clockwise, stock(1)};
}

// The extension takes the direction as the copy numbers it. Stock firmware gets it swapped, so
// clockwise, 0 in the copy, goes out as 1.
void Keyboard::write_encoder(int layer, int encoder, int direction, uint16_t keycode)
{
    const auto l = static_cast<uint8_t>(layer);
    const auto e = static_cast<uint8_t>(encoder);
    if (kelo_protocol() >= 0)
        send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_SET_ENCODER, l, e, static_cast<uint8_t>(direction)}.u16_be(keycode));
    else
        send(Request{CMD_VIA_ENCODER_SET_KEYCODE, l, e, stock_encoder_direction(direction)}.u16_be(keycode));
}

void Keyboard::set_layout_options(int64_t options)
{
    // The copy is 64 bits wide so that -1 can mean "no options" without clashing with a real
    // value: 0xFFFFFFFF is a valid set of 32 option bits.
    if (layout_options_ == -1 || layout_options_ == options) {
        return;
    }
    layout_options_ = options;
    send(Request{CMD_VIA_SET_KEYBOARD_VALUE, VIA_LAYOUT_OPTIONS}.u32_be(static_cast<uint32_t>(options)));
    notifier().notify(KeyboardSection::LayoutOptions);
}

// Asks the keyboard on every call and returns bytes 4 to 11 untouched. keyboard_id_ holds the same
// bytes read as a little-endian number.
QByteArray Keyboard::get_uid()
{
    return Reply(send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_GET_KEYBOARD_ID})).bytes(4, 8);
}

std::optional<QByteArray> Keyboard::matrix_poll()
{
    // An offline keyboard ends here too, as its version is never read.
    if (via_protocol() < 0) {
        return std::nullopt;
    }
    if (stock_via_at_least(kelo_protocol(), via_protocol(), VIA_PROTOCOL_CUSTOM_VALUES)) {
        // Its requests read one state of the matrix; the lock goes between polls.
        const DeviceLock hold(handle_of(device_link_));
        return matrix_poll_from_offsets();
    }
    return send(Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE}, MATRIX_POLL_RETRIES);
}

// From VIA 12 on the request names the first row to send, and a reply holds
// as many whole rows as fit in MATRIX_ROWS_BYTES from byte 3. The rows are
// put together in the older reply's layout (rows from byte 2), which then
// runs past MSG_LEN on keyboards whose matrix needs more than one request.
QByteArray Keyboard::matrix_poll_from_offsets()
{
    constexpr int MATRIX_ROWS_BYTES = 28;
    constexpr int ROWS_FROM = 3;
    // One bit per column, rounded up to whole bytes: 14 columns take 2 bytes and 17 take 3.
    const int row_size = (cols_ + 7) / 8;
    QByteArray state = Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE};
    // An empty matrix gives the header alone. This also keeps a zero row size from becoming the
    // divisor below.
    if (row_size == 0 || rows_ <= 0) {
        return state;
    }
    // With 2-byte rows a reply holds 28 / 2 = 14 of them, so 20 rows take two requests, for 14
    // rows and then 6. The lower bound of 1 keeps the loop advancing when a row is wider than 28
    // bytes.
    const int rows_per_reply = std::max(1, MATRIX_ROWS_BYTES / row_size);
    for (int first = 0; first < rows_; first += rows_per_reply) {
        const int count = std::min(rows_per_reply, rows_ - first);
        const Reply reply(
            send(Request{CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE, static_cast<uint8_t>(first)},
                 MATRIX_POLL_RETRIES));
        state.append(reply.bytes(ROWS_FROM, count * row_size));
    }
    return state;
}

// Sends nothing and judges only the versions already held by the link, so these must have been
// read before.
void Keyboard::check_protocol_version() const
{
    if (!protocol_versions_supported(kelo_protocol(), via_protocol())) {
        throw ProtocolError(protocol_refusal(kelo_protocol(), via_protocol()));
    }
}

// Collects results of several reload steps and sends nothing itself. Called too early, it would
// describe the keyboard with the counts of the previous reload or with initial values.
KeyboardKeycodeInfo Keyboard::keycode_info() const
{
    KeyboardKeycodeInfo info;
    // The registry selects its numbering by the extension version; stock
    // firmware of VIA 11 and later numbers its keycodes as version 6 does.
    info.kelo_protocol =
        keycode_generation(kelo_protocol(), via_protocol()) == 6 ? 6 : static_cast<int>(kelo_protocol());
    info.layers = layers_;
    info.macro_count = macro_.macro_count();
    info.tap_dance_count = tap_dance().count();
    const std::optional<nlohmann::ordered_json>& definition = *definition_;
    if (definition && definition->contains("customKeycodes")) {
        // A copy of its own, so whoever holds the info does not depend on definition_, which the
        // next reload_layout replaces.
        info.custom_keycodes = std::make_shared<const nlohmann::ordered_json>(definition->at("customKeycodes"));
    }
    info.midi = midi_.value_or(QString());
    if (definition) {
        // The lighting field keeps its default unless the definition names its lighting systems.
        if (const LightingSystems systems = definition_lighting(*definition); systems.named)
            info.lighting = systems;
    }
    return info;
}

const std::optional<nlohmann::ordered_json>& Keyboard::definition() const
{
    return *definition_;
}

// Returning the JSON by value needs its full type, so this and the other two save functions cannot
// be inline in the header.
nlohmann::ordered_json Keyboard::save_macro() const
{
    return macro_.save_macro();
}

void Keyboard::restore_macros(const nlohmann::ordered_json& macros)
{
    macro_.restore_macros(macros);
}

nlohmann::ordered_json Keyboard::save_tap_dance() const
{
    return tap_dance().save();
}

// Goes through dynamic_ because the public tap_dance() accessor is const. The combo and key
// override restores do the same.
void Keyboard::restore_tap_dance(const nlohmann::ordered_json& data)
{
    dynamic_.tap_dance().restore(data);
}

nlohmann::ordered_json Keyboard::save_combo() const
{
    return combos().save();
}

void Keyboard::restore_combo(const nlohmann::ordered_json& data)
{
    dynamic_.combo().restore(data);
}

nlohmann::ordered_json Keyboard::save_key_override() const
{
    return key_overrides().save();
}

void Keyboard::restore_key_override(const nlohmann::ordered_json& data)
{
    dynamic_.key_override().restore(data);
}

// Works from the stored definition, so reload_layout must have run first.
void Keyboard::reload_persistent_rgb()
{
    lighting_.reload_persistent_rgb(*definition_);
}

// Also reads the stored definition and so depends on reload_layout.
void Keyboard::reload_custom_menus()
{
    custom_.reload_custom_menus(*definition_);
}

} // namespace kelo
