#pragma once

#include "core/util/error.h"

#include <map>

#include <nlohmann/json_fwd.hpp>

#include <functional>

#include <QByteArray>
#include <QStringList>

namespace kelo {

class Keyboard;

// Version written into every layout file.
inline constexpr int LAYOUT_FILE_VERSION = 1;

// The layout file document of `data`: UTF-8 JSON text holding an object.
// Throws kelo::Error "the layout file is not UTF-8 text", "the layout file is
// not valid JSON: <detail>" or "the layout file does not hold a JSON object".
// Its members are checked by check_layout_document.
nlohmann::ordered_json parse_layout_file(const QByteArray& data);

// The keymap as one list per layer of one list per row, `absent` where the
// layout names no key; the encoders as one list per layer of [clockwise,
// counter-clockwise] per encoder number, `absent` where the keyboard reported
// nothing; the QMK settings as an object of qsid (in decimal) to value. The
// forms layout files and `kelo-cli dump` share.
nlohmann::ordered_json keymap_json(const Keyboard& keyboard, const nlohmann::ordered_json& absent);
nlohmann::ordered_json encoder_layout_json(const Keyboard& keyboard, const nlohmann::ordered_json& absent);
nlohmann::ordered_json settings_json(const std::map<int, int64_t>& settings);

// Layout files: everything the user configured on a keyboard (keymap,
// encoders, layout options, macros, tap dance, combos, key overrides, QMK
// settings) as one single-line JSON object, and the jump into the
// bootloader. Functions over the keyboard, working through its operations:
//
//     QByteArray file = save_layout(keyboard);   // sends nothing
//     restore_layout(other, file);               // sends what differs
//
// Keycodes travel as keycode strings, so a file made under one keycode
// generation restores under the other.

// The file's bytes, from the connection's copy only: version, uid (the
// keyboard id as an exact unsigned integer, -1 without one), layout,
// encoder_layout and layout_options (-1 where the keyboard has no such
// position, encoder or options), macro, kelo_protocol, via_protocol,
// tap_dance, combo, key_override and settings, in that order, then
// via_custom (the values of the keyboard's own menus) where it has them; plain
// ASCII (other characters as \u escapes) on one line.
QByteArray save_layout(const Keyboard& keyboard);

// Reads every section a layout file holds from the keyboard again, so that
// what is saved, backed up or compared is what the keyboard holds now: the
// copy only knows what this program wrote, and another program (kelo-cli, a
// second window) may have written since. Editors hear only of the sections
// that came back different; one that shows unsaved changes keeps them when
// the keyboard agrees with what it last read. The offline keyboard, whose
// copy is all it holds, reads nothing. Returns the layout-file members
// ("layout", "macro", ...) in which the keyboard differed from the copy.
QStringList reread_layout_sections(Keyboard& keyboard);

// save_layout of what the keyboard holds at this moment (after
// reread_layout_sections).
QByteArray save_current_layout(Keyboard& keyboard);

// Writes a layout file to the keyboard: keymap, encoders, layout
// options, macros, the dynamic tables, the QMK settings and the values
// of the keyboard's own menus (then saved once per channel), in that
// order, through the normal set operations (only the settings are sent
// when unchanged). Positions and encoders the keyboard does not hold and
// entries of -1 are skipped; keycodes are normalised under the current
// keycode table first. A missing macro, tap_dance, combo, key_override or
// settings member leaves that part alone. A setting is written only when
// the settings definition knows its id and the keyboard lists it: a
// keyboard is never sent a setting it does not have. The whole document is
// checked before the first write (see check_layout_document), so a
// malformed file writes nothing; a transport failure part-way leaves what
// was written.
void restore_layout(Keyboard& keyboard, const QByteArray& data);
// Asked before each step of a restore (a key, an encoder, the options, the
// macros, each dynamic table, each setting) with the steps done and the
// steps in all; answering false stops the restore there with kelo::Error
// RESTORE_CANCELLED, leaving what was written.
using RestoreProgress = std::function<bool(int done, int total)>;
inline constexpr const char* RESTORE_CANCELLED = "the restore was cancelled";
void restore_layout_document(Keyboard& keyboard, const nlohmann::ordered_json& document,
                             const RestoreProgress& progress = {});

// Throws kelo::Error naming the member or element when the document
// misses "layout", "encoder_layout" or "layout_options", or when any
// member the restore would use has the wrong shape, or holds a value the
// keyboard cannot take (a macro delay in the old macro format, a setting
// too wide for its id). Elements the restore skips (dynamic entries
// beyond this keyboard's counts, settings it does not write) are only
// checked for their type.
void check_layout_document(const Keyboard& keyboard, const nlohmann::ordered_json& document);

// True when the document's "uid" is this keyboard's id (both -1 counts
// as equal); false when it differs or is missing.
bool layout_document_matches(const Keyboard& keyboard, const nlohmann::ordered_json& document);

// The jump into the bootloader: request 11, one attempt. The keyboard
// answers it and restarts; the device is closed and the keyboard cannot
// send anything afterwards. Without an answer the transport error leaves
// through here and the device stays open; so it does, with kelo::Error
// "the keyboard refused to jump to the bootloader", when the keyboard
// answers it as an unknown command (a locked keyboard does). Callers
// unlock the keyboard first. The offline keyboard answers it and stays as
// it is.
void reset(Keyboard& keyboard);

// reset's error when the keyboard answered but did not jump; any other error
// of reset means its answer was lost, and the keyboard may have jumped.
class BootloaderJumpRefused : public Error {
public:
    using Error::Error;
};

// The value written as "uid": the keyboard id, or -1 without one.
nlohmann::ordered_json uid_value(const Keyboard& keyboard);

} // namespace kelo
