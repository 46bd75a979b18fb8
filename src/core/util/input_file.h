#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// The most the program reads of a file of each kind. Far above any real
// file (a layout file of 32 layers of 32 x 32 keys with a full macro buffer
// holds well under 2 MiB), they keep a wrong path (a device, a huge file)
// from filling memory.
inline constexpr qint64 LAYOUT_FILE_MAX_BYTES = qint64(8) << 20;
inline constexpr qint64 DEFINITION_FILE_MAX_BYTES = qint64(16) << 20;
inline constexpr qint64 FIRMWARE_FILE_MAX_BYTES = qint64(32) << 20;

// The whole content of the file at `path`; reading stops as soon as more
// than `max_bytes` have come, so a device that never ends (/dev/zero) or a
// huge file costs no more than that. `kind` names what the file should be
// ("a layout file"). Throws kelo::Error "cannot read <path>: <reason>", or
// "cannot read <path>: it is larger than <size>, the most <kind> may hold".
QByteArray read_input_file(const QString& path, qint64 max_bytes, const char* kind);

} // namespace kelo
