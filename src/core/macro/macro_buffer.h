#pragma once

#include "core/macro/macro_action.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace kelo {

// The keyboard keeps all macros in one byte buffer: the macros one after another, each ended by a zero byte. These
// functions convert between that buffer and macros as lists of actions, in the keyboard's macro format (for a product
// keyboard its extension protocol stands for it, see MacroFormat).

// One macro's actions as bytes (without the ending zero byte).
QByteArray macro_serialize(const Macro& macro, const MacroFormat& format);

// One macro's bytes as actions. A buffer that ends inside an action is decoded up to that action.
Macro macro_deserialize(const QByteArray& data, const MacroFormat& format);
// Format version 1: codes 1-3 followed by a keycode byte; every other byte is text. Keycode numbers are named by
// `keycodes` (null: the registry in force).
Macro macro_deserialize_v1(const QByteArray& data, const KeycodeRegistry* keycodes = nullptr);
// Text is UTF-8; bytes that are not keep a form that is written back unchanged (macro_text.h).
// Format version 2: key and delay actions behind the prefix byte 1; every other byte is text. Delays are
// read in the product's two-byte form, or with `decimal_delays` in stock firmware's digits ended by '|'.
Macro macro_deserialize_v2(const QByteArray& data, bool decimal_delays = false,
                           const KeycodeRegistry* keycodes = nullptr);

// The buffer cut at its zero bytes into exactly `macro_count` macros: missing ones are empty, extra ones dropped.
QList<QByteArray> split_macros(const QByteArray& data, int macro_count);

// The buffer image of all macros, each followed by a zero byte. Throws "expected array with <count> macros, got <n>
// macros" unless there are exactly `macro_count` of them.
QByteArray macros_serialize(const std::vector<Macro>& macros, const MacroFormat& format, int macro_count);

// The `macro_count` macros of a buffer image.
std::vector<Macro> macros_deserialize(const QByteArray& data, const MacroFormat& format, int macro_count);

} // namespace kelo
