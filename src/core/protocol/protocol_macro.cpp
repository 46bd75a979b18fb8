#include "core/protocol/protocol_macro.h"

#include "core/hid/transport.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/via_features.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo {

void ProtocolMacro::reload_macros_early()
{
    macro_count_ = Reply(link_.send(Request{CMD_VIA_MACRO_GET_COUNT})).u8(1);
    macro_memory_ = Reply(link_.send(Request{CMD_VIA_MACRO_GET_BUFFER_SIZE})).u16_be(1);
}

void ProtocolMacro::reload_macros_late()
{
    macro_.clear();
    if (macro_memory_ == 0)
        return;
    QByteArray data;
    int zero_bytes = 0;
    for (int offset = 0; offset < macro_memory_; offset += BUFFER_FETCH_CHUNK) {
        const int size = std::min(BUFFER_FETCH_CHUNK, macro_memory_ - offset);
        const Reply reply(link_.send(
            Request{CMD_VIA_MACRO_GET_BUFFER}.u16_be(static_cast<uint16_t>(offset)).u8(static_cast<uint8_t>(size))));
        const QByteArray piece = reply.bytes(4, size);
        data += piece;
        zero_bytes += piece.count('\0');
        // Every macro has ended, and one zero byte more: the rest of the buffer holds nothing of them.
        if (zero_bytes > macro_count_)
            break;
    }
    for (const QByteArray& one : split_macros(data, macro_count_))
        macro_ += one + '\0';
    link_.notifier().notify(KeyboardSection::Macros);
}

void ProtocolMacro::reload_macros()
{
    reload_macros_early();
    reload_macros_late();
}

void ProtocolMacro::check_macro_size(const QByteArray& data) const
{
    if (data.size() > macro_memory_)
        throw Error(QStringLiteral("the macro is too big: got %1 max %2").arg(data.size()).arg(macro_memory_));
    // The guard byte must end up zero, or the firmware plays nothing at all.
    if (guards_macro_buffer(link_.kelo_protocol(), link_.via_protocol()) && data.size() == macro_memory_ &&
        !data.endsWith('\0'))
        throw Error(QStringLiteral("the macro is too big: got %1 max %2").arg(data.size()).arg(macro_memory_ - 1));
}

void ProtocolMacro::write_macro_bytes(int offset, const QByteArray& data)
{
    for (const QByteArray& piece : chunks(data, BUFFER_FETCH_CHUNK)) {
        link_.send(Request{CMD_VIA_MACRO_SET_BUFFER}
                       .u16_be(static_cast<uint16_t>(offset))
                       .u8(static_cast<uint8_t>(piece.size()))
                       .bytes(piece));
        offset += BUFFER_FETCH_CHUNK;
    }
}

// Stock firmware plays nothing while the last byte of the buffer is not
// zero. The byte is set first and cleared last, so a write cut short (an
// unplugged keyboard, a transport failure) leaves macros that never play
// instead of half-written ones that play garbage.
void ProtocolMacro::set_macro(const QByteArray& data)
{
    check_macro_size(data);
    const bool guarded = guards_macro_buffer(link_.kelo_protocol(), link_.via_protocol()) && macro_memory_ > 0;
    const int guard = macro_memory_ - 1;
    if (guarded)
        write_macro_bytes(guard, QByteArray(1, MACRO_WRITE_IN_PROGRESS));
    write_macro_bytes(0, guarded ? data.left(guard) : data);
    if (guarded)
        write_macro_bytes(guard, QByteArray(1, '\0'));
    macro_ = data;
    link_.notifier().notify(KeyboardSection::Macros);
}

nlohmann::ordered_json ProtocolMacro::save_macro() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Macro& m : macros_deserialize(macro_))
        out.push_back(save_macro_actions(m));
    return out;
}

void ProtocolMacro::restore_macros(const nlohmann::ordered_json& macros)
{
    if (!macros.is_array())
        return;
    std::vector<Macro> all;
    for (const nlohmann::ordered_json& forms : macros)
        all.push_back(restore_macro_actions(forms));
    all.resize(static_cast<std::size_t>(std::max(macro_count_, 0)));
    QByteArray image = macros_serialize(all).left(macro_memory_);
    // Cut like the rest, a full image must still end in the zero byte stock
    // firmware waits for before it plays anything.
    if (guards_macro_buffer(link_.kelo_protocol(), link_.via_protocol()) && image.size() == macro_memory_ &&
        macro_memory_ > 0)
        image[macro_memory_ - 1] = '\0';
    if (image == macro_)
        return;
    link_.require_unlocked();
    set_macro(image);
}

MacroFormat ProtocolMacro::macro_format() const
{
    MacroFormat format = keyboard_macro_format(link_.kelo_protocol(), link_.via_protocol());
    format.keycodes = &link_.registry();
    return format;
}

QByteArray ProtocolMacro::macro_serialize(const Macro& m) const
{
    return kelo::macro_serialize(m, macro_format());
}

Macro ProtocolMacro::macro_deserialize(const QByteArray& data) const
{
    return kelo::macro_deserialize(data, macro_format());
}

QByteArray ProtocolMacro::macros_serialize(const std::vector<Macro>& macros) const
{
    return kelo::macros_serialize(macros, macro_format(), macro_count_);
}

std::vector<Macro> ProtocolMacro::macros_deserialize(const QByteArray& data) const
{
    return kelo::macros_deserialize(data, macro_format(), macro_count_);
}

} // namespace kelo
