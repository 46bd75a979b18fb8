#include "core/macro/macro_buffer.h"

#include "core/keycodes/keycode_registry.h"
#include "core/macro/macro_text.h"
#include "core/util/error.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace kelo {

namespace {

// What a scan finds before it becomes actions: runs of text characters, runs of keycodes under one code (1 tap, 2
// down, 3 up), and delays.
struct TextPiece {
    QByteArray bytes;
};
struct KeyPiece {
    int code;
    QList<int> keycodes;
};
struct DelayPiece {
    int ms;
};
using Piece = std::variant<TextPiece, KeyPiece, DelayPiece>;

class PieceList {
public:
    // Text bytes are gathered as they are and decoded once the run is complete: a character's UTF-8 bytes never
    // hold the codes that start key actions, so a run always holds whole characters.
    void add_char(uint8_t byte)
    {
        const char ch = static_cast<char>(byte);
        if (!pieces_.empty())
            if (auto* text = std::get_if<TextPiece>(&pieces_.back())) {
                text->bytes.append(ch);
                return;
            }
        pieces_.push_back(TextPiece{QByteArray(1, ch)});
    }

    void add_key(int code, int keycode)
    {
        if (!pieces_.empty())
            if (auto* keys = std::get_if<KeyPiece>(&pieces_.back()); keys && keys->code == code) {
                keys->keycodes.append(keycode);
                return;
            }
        pieces_.push_back(KeyPiece{code, {keycode}});
    }

// GCC 12 with the sanitizers, on Qt 6, warns here that the QByteArray of a
// TextPiece "may be used uninitialized" while a variant that holds a
// DelayPiece is moved into the list: the variant's move reads only the
// alternative it holds, so the warning is false and is silenced for this one
// function.
#if defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_ADDRESS__) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#define KELO_FALSE_UNINITIALIZED_WARNING
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    void add_delay(int ms)
    {
        pieces_.push_back(DelayPiece{ms});
    }
#ifdef KELO_FALSE_UNINITIALIZED_WARNING
#pragma GCC diagnostic pop
#undef KELO_FALSE_UNINITIALIZED_WARNING
#endif

    Macro actions(const KeycodeRegistry& keycodes) const
    {
        Macro out;
        for (const Piece& piece : pieces_) {
            if (const auto* text = std::get_if<TextPiece>(&piece)) {
                out.push_back(ActionText(macro_text_from_bytes(text->bytes)));
            } else if (const auto* keys = std::get_if<KeyPiece>(&piece)) {
                QStringList names;
                for (int kc : keys->keycodes)
                    names << keycodes.serialize(kc);
                if (keys->code == SS_TAP_CODE)
                    out.push_back(ActionTap(names));
                else if (keys->code == SS_DOWN_CODE)
                    out.push_back(ActionDown(names));
                else
                    out.push_back(ActionUp(names));
            } else {
                out.push_back(ActionDelay(std::get<DelayPiece>(piece).ms));
            }
        }
        return out;
    }

private:
    std::vector<Piece> pieces_;
};

uint8_t byte_at(const QByteArray& data, int index)
{
    return static_cast<uint8_t>(data[index]);
}

// Stock firmware's delay: decimal digits from `pos`, ended by SS_DELAY_END. The milliseconds and the position behind
// the end mark; absent when the data ends first. Digits beyond what a delay can hold keep the largest delay.
std::optional<std::pair<int, int>> decimal_delay(const QByteArray& data, int pos)
{
    int64_t ms = 0;
    for (; pos < data.size(); ++pos) {
        const char c = data[pos];
        if (c == SS_DELAY_END)
            return std::pair{static_cast<int>(ms), pos + 1};
        if (c >= '0' && c <= '9')
            ms = std::min<int64_t>(ms * 10 + (c - '0'), MAX_MACRO_DELAY_MS);
    }
    return std::nullopt;
}

} // namespace

QByteArray macro_serialize(const Macro& macro, const MacroFormat& format)
{
    QByteArray out;
    for (const MacroAction& action : macro)
        out += as_basic(action).serialize(format);
    return out;
}

Macro macro_deserialize(const QByteArray& data, const MacroFormat& format)
{
    return format.version >= 2 ? macro_deserialize_v2(data, format.decimal_delays, &format.registry())
                               : macro_deserialize_v1(data, &format.registry());
}

Macro macro_deserialize_v1(const QByteArray& data, const KeycodeRegistry* keycodes)
{
    PieceList pieces;
    int pos = 0;
    const int size = data.size();
    while (pos < size) {
        const uint8_t b = byte_at(data, pos);
        if (b == SS_TAP_CODE || b == SS_DOWN_CODE || b == SS_UP_CODE) {
            if (size - pos < 2)
                break;
            pieces.add_key(b, byte_at(data, pos + 1));
            pos += 2;
        } else {
            pieces.add_char(b);
            pos += 1;
        }
    }
    return pieces.actions(keycodes ? *keycodes : keycode_registry());
}

Macro macro_deserialize_v2(const QByteArray& data, bool decimal_delays, const KeycodeRegistry* keycodes)
{
    PieceList pieces;
    int pos = 0;
    const int size = data.size();
    while (pos < size) {
        const uint8_t b = byte_at(data, pos);
        if (b != SS_QMK_PREFIX) {
            pieces.add_char(b);
            pos += 1;
            continue;
        }
        const int left = size - pos;
        if (left < 2)
            break;
        int code = byte_at(data, pos + 1);
        if (code == SS_TAP_CODE || code == SS_DOWN_CODE || code == SS_UP_CODE) {
            if (left < 3)
                break;
            pieces.add_key(code, byte_at(data, pos + 2));
            pos += 3;
        } else if (code == KELO_MACRO_EXT_TAP || code == KELO_MACRO_EXT_DOWN || code == KELO_MACRO_EXT_UP) {
            code -= KELO_MACRO_EXT_TAP - SS_TAP_CODE;
            if (left < 4)
                break;
            int keycode = byte_at(data, pos + 2) | byte_at(data, pos + 3) << 8;
            // Undo the substitution that keeps a zero low byte off the wire.
            if (keycode > 0xFF00)
                keycode = (keycode & 0xFF) << 8;
            pieces.add_key(code, keycode);
            pos += 4;
        } else if (code == SS_DELAY_CODE && decimal_delays) {
            const std::optional<std::pair<int, int>> delay = decimal_delay(data, pos + 2);
            if (!delay)
                break;
            pieces.add_delay(delay->first);
            pos = delay->second;
        } else if (code == SS_DELAY_CODE) {
            if (left < 4)
                break;
            pieces.add_delay((byte_at(data, pos + 2) - 1) + (byte_at(data, pos + 3) - 1) * 255);
            pos += 4;
        } else {
            pos += 2;
        }
    }
    return pieces.actions(keycodes ? *keycodes : keycode_registry());
}

QList<QByteArray> split_macros(const QByteArray& data, int macro_count)
{
    QList<QByteArray> macros = data.split('\0');
    // split() gives one empty piece for empty data; with the padding below the result is the same either way.
    while (macros.size() < macro_count)
        macros.append(QByteArray());
    return macros.mid(0, std::max(macro_count, 0));
}

QByteArray macros_serialize(const std::vector<Macro>& macros, const MacroFormat& format, int macro_count)
{
    if (static_cast<int>(macros.size()) != macro_count)
        throw Error(QStringLiteral("expected array with %1 macros, got %2 macros").arg(macro_count).arg(macros.size()));
    QByteArray out;
    for (const Macro& macro : macros) {
        out += macro_serialize(macro, format);
        out.append('\0');
    }
    return out;
}

std::vector<Macro> macros_deserialize(const QByteArray& data, const MacroFormat& format, int macro_count)
{
    std::vector<Macro> out;
    for (const QByteArray& bytes : split_macros(data, macro_count))
        out.push_back(macro_deserialize(bytes, format));
    return out;
}

} // namespace kelo
