#pragma once

#include "core/macro/macro_action.h"
#include "core/protocol/keyboard_link.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>

#include <vector>

namespace kelo {

// The macro group: macro count, buffer size and the held copy of the keyboard's macro buffer, and the conversions
// between that buffer and macros in the keyboard's macro format.
//
// The buffer moves in pieces of BUFFER_FETCH_CHUNK bytes. `macro` always holds exactly macro_count macros, each
// followed by its zero byte (empty when the keyboard has no buffer); the macro editor compares its edits with it.
class ProtocolMacro {
public:
    explicit ProtocolMacro(KeyboardLink& link) : link_(link) {}

    // Macro count, buffer size and buffer contents; 0 and empty until read.
    int macro_count() const { return macro_count_; }
    int macro_memory() const { return macro_memory_; }
    const QByteArray& macro() const { return macro_; }

    // Macro count and buffer size; runs before the keycode registry is built, which needs the count.
    void reload_macros_early();
    // Reads the buffer into `macro` in pieces, stopping once the bytes read hold more zero bytes than there are
    // macros (or at the buffer's end).
    void reload_macros_late();
    // Both, in that order (the macro editor's revert).
    void reload_macros();

    // Writes a whole buffer image from offset 0 and holds it as `macro`; bytes of the keyboard's buffer beyond its
    // length are left alone. Throws "the macro is too big: got <length> max <macro_memory>" before sending anything
    // when it does not fit. On stock firmware the buffer's last byte is marked non-zero for the time of the write
    // (see guards_macro_buffer), so an image may fill the buffer only when it ends in a zero byte.
    void set_macro(const QByteArray& data);

    // Every macro in its layout-file form: a list of macros, each a list of action forms.
    nlohmann::ordered_json save_macro() const;
    // Writes macros from their layout-file form. Not a list: nothing happens. Forms of unknown kinds are skipped,
    // missing macros are empty, extra ones dropped, and the image is cut to the buffer size. Only an image that
    // differs from `macro` is written, after the keyboard has been unlocked.
    void restore_macros(const nlohmann::ordered_json& macros);

    // The keyboard's macro format, from its protocol versions, numbering keycodes by its registry.
    MacroFormat macro_format() const;

    // One macro or all of them, in the keyboard's macro format (see core/macro/macro_buffer.h).
    QByteArray macro_serialize(const Macro& macro) const;
    Macro macro_deserialize(const QByteArray& data) const;
    QByteArray macros_serialize(const std::vector<Macro>& macros) const;
    std::vector<Macro> macros_deserialize(const QByteArray& data) const;

private:
    // Throws the size error of set_macro when `data` does not fit the buffer.
    void check_macro_size(const QByteArray& data) const;

    // What the last buffer byte holds while stock firmware is being written.
    static constexpr char MACRO_WRITE_IN_PROGRESS = 1;

    void write_macro_bytes(int offset, const QByteArray& data);

    KeyboardLink& link_;
    int macro_count_ = 0;
    int macro_memory_ = 0;
    QByteArray macro_;
};

} // namespace kelo
