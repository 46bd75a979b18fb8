#pragma once

#include "core/definition/definition_entries.h"
#include "core/definition/key.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kelo {

// Matrix positions and label numbers travel in single bytes of the protocol.
inline constexpr int DEFINITION_MAX_NUMBER = 255;

// Keys (label strings) and entries (rows, keys, property maps and anything
// else in the rows) the layout of a definition may hold. Real keyboards
// have a few hundred keys with all their layout options; the bounds keep a
// hostile definition from costing gigabytes of key records.
inline constexpr size_t DEFINITION_MAX_KEYS = 4096;
inline constexpr size_t DEFINITION_MAX_LAYOUT_ENTRIES = 16384;

// What classification makes of a parsed layout: the keys that are drawn and
// read, and the matrix positions and encoders they name.
struct ClassifiedKeys {
    std::vector<Key> keys;     // matrix keys, row and col set (decals included)
    std::vector<Key> encoders; // encoder keys, encoder_idx and encoder_dir set
    // Matrix positions (row, col) and encoder numbers, each once, in the
    // order of first appearance in the layout.
    std::vector<std::pair<int, int>> rowcol;
    std::vector<int> encoderpos;
    int encoder_count = 0; // highest encoder number + 1
};

// A keyboard definition document and everything the program reads from it.
struct KeyboardDefinition : ClassifiedKeys {
    nlohmann::ordered_json document; // the whole document, unchanged
    int rows = 0;
    int cols = 0;
    std::optional<std::vector<LayoutLabel>> layout_labels;
    std::optional<std::vector<CustomKeycode>> custom_keycodes;
    std::optional<QString> lighting; // the "lighting" member when it is a string
    bool kebl = false;
    std::optional<QString> midi;
};

// Sorts parsed layout keys into matrix keys, encoder keys and unused keys by
// their labels (position 0: "row,col" or "encoder,direction"; position 4:
// "e" for an encoder; position 8: "option,choice"), in layout order. A matrix
// key whose position 4 is "eN" is VIA's knob N: it stays a matrix key, and
// encoder N gets two turn keys drawn beside it (see knob_keys.h). Throws
// kelo::Error naming the key when a label that is interpreted is not two
// whole numbers joined by a comma.
ClassifiedKeys classify_keys(std::vector<Key> parsed);

// How errors name a definition: a keyboard's own is known as kelo.json; a
// file the user gave is named by its path where the error is reported, and
// is then only called the keyboard definition.
inline const QString KEYBOARD_DEFINITION_FILE = QStringLiteral("kelo.json");
inline const QString HAND_LOADED_DEFINITION = QStringLiteral("keyboard definition");

// Reads the members the program uses from a definition document, parses its
// layout and classifies the keys. Throws kelo::Error naming the problem for
// a document that is not a usable definition: "malformed <name>: ..." for
// its members, the layout reader's message for its layout.
KeyboardDefinition load_definition(nlohmann::ordered_json document, const QString& name = KEYBOARD_DEFINITION_FILE);

// The USB vendor or product id of a hand-loaded definition ("vendorId",
// "productId"): hexadecimal digits, "0x" allowed. Absent when the member is
// missing; throws kelo::Error when it is not such a number.
std::optional<quint16> definition_usb_id(const nlohmann::ordered_json& document, const char* member);

} // namespace kelo
