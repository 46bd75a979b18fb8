#pragma once

#include <QByteArray>

#include <map>
#include <vector>

namespace kelo::sim {

// The custom values a stock firmware built for a definition serves for the
// definition's keyboard-specific menus (from VIA 12 on): a store keyed by
// the request bytes after the command (channel, value id, extra bytes), each
// value as wide as the widest control of its address. Values start at the
// control's lowest value (a range's minimum, a toggle's off, a dropdown's
// first choice, zeros otherwise).
struct SimCustomValues {
    std::map<QByteArray, QByteArray> values;
    // Saves received, per channel.
    std::map<int, int> saves;
    // Every set request that reached the store, as the bytes after the
    // command (buttons leave no other trace).
    std::vector<QByteArray> writes;
};

// The store for `definition`; empty when it has no menus or is not JSON.
SimCustomValues custom_values_for_definition(const QByteArray& definition);

} // namespace kelo::sim
