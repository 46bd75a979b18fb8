#pragma once

#include "core/definition/key.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelo {

// VIA's knobs: a matrix key whose label 4 (the tenth line of its label text
// at the usual alignment) reads "eN" is also encoder N. Pressing the knob
// stays that matrix key; its two turns are mapped as encoder N's directions.

// N of a label "eN" (N a whole number up to `maximum`), absent for any other
// label, "e" alone included.
std::optional<int> knob_encoder_number(const std::optional<QString>& label, int maximum);

// The two turns of a knob as encoder keys, drawn beside the knob's own key
// the way the product's encoders are drawn: counter-clockwise (direction 1)
// on the left, clockwise (direction 0) on the right, each one key unit
// square. They go where they cover no other key: right of the knob, else
// left, above or below it (centred, then half their width aside); when all
// of these are taken, under the whole layout. `others` are the keys already placed (knob keys and earlier turns
// included); keys of another choice of the knob's own layout option are
// never drawn with it and do not count.
std::vector<Key> knob_turn_keys(const Key& knob, int encoder, const std::vector<Key>& others);

} // namespace kelo
