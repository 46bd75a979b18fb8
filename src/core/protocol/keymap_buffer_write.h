#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <vector>

namespace kelo {

// One keymap buffer write: `data` (at most a report's 28 bytes of
// big-endian keycodes) goes to byte `offset` of the flat keymap buffer, and
// `changed` of the keycodes it carries differ from the keyboard's.
struct KeymapBufferWrite {
    int offset = 0;
    QByteArray data;
    int changed = 0;
};

// The buffer writes that put `changes` (entry index in the flat buffer ->
// keycode number) into the keymap, in buffer order. Two changes share a
// write when every entry between them is in `bridgeable` (entries whose
// value on the keyboard is known and may be written again as it is) and
// carrying those entries costs no extra request; entries the copy does not
// hold are never written.
std::vector<KeymapBufferWrite> plan_keymap_buffer_writes(const std::map<int, uint16_t>& changes,
                                                         const std::map<int, uint16_t>& bridgeable);

} // namespace kelo
