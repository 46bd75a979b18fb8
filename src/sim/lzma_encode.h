#pragma once

#include "sim/sim_options.h"

#include <QByteArray>

namespace kelo::sim {

// `data` compressed in the given container (xz with a CRC64 check, or the
// legacy LZMA-alone format with an end marker and no stated size).
QByteArray lzma_encode(const QByteArray& data, Compression compression);

} // namespace kelo::sim
