#pragma once

#include <QByteArray>

namespace kelo::test {

// The largest macro setting the editor meets: 255 macros of 16 bytes each (4080 of a 4 KiB buffer), each a text, a
// tap, a press and a release, and a delay (five rows on its page).
constexpr int FULL_MACRO_COUNT = 255;
constexpr int FULL_MACRO_MEMORY = 4096;

inline QByteArray full_macro_buffer()
{
    const QByteArray one = QByteArray::fromHex("6869"
                                               "010104"
                                               "0102e1"
                                               "0103e1"
                                               "01040a01"
                                               "00");
    return one.repeated(FULL_MACRO_COUNT);
}

} // namespace kelo::test
