#include "core/protocol/via_features.h"

#include "core/protocol/constants.h"

#include <algorithm>

namespace kelo {

namespace {

template <typename Container>
bool contains(const Container& values, int64_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

bool is_stock_via(int64_t kelo_protocol, int64_t via_protocol)
{
    return kelo_protocol < 0 && via_protocol >= 0;
}

bool stock_via_at_least(int64_t kelo_protocol, int64_t via_protocol, int64_t version)
{
    return is_stock_via(kelo_protocol, via_protocol) && via_protocol >= version;
}

bool protocol_versions_supported(int64_t kelo_protocol, int64_t via_protocol)
{
    if (!contains(SUPPORTED_KELO_PROTOCOL, kelo_protocol))
        return false;
    // Reached with -1 only if SUPPORTED_KELO_PROTOCOL lists it; the VIA version is then held
    // against the stock list.
    if (kelo_protocol == -1)
        return contains(SUPPORTED_STOCK_VIA_PROTOCOL, via_protocol);
    return contains(SUPPORTED_VIA_PROTOCOL, via_protocol);
}

QString protocol_refusal(int64_t kelo_protocol, int64_t via_protocol)
{
    if (protocol_versions_supported(kelo_protocol, via_protocol))
        return {};
    if (!contains(SUPPORTED_KELO_PROTOCOL, kelo_protocol)) {
        return QStringLiteral("The keyboard speaks Kelo protocol %1; this Kelo knows Kelo protocols up to %2.")
            .arg(kelo_protocol)
            .arg(SUPPORTED_KELO_PROTOCOL.back());
    }
    if (kelo_protocol == -1) {
        return QStringLiteral("The keyboard speaks VIA protocol %1; this Kelo knows VIA protocols %2 to %3.")
            .arg(via_protocol)
            .arg(SUPPORTED_STOCK_VIA_PROTOCOL[1])
            .arg(SUPPORTED_STOCK_VIA_PROTOCOL.back());
    }
    return QStringLiteral("The keyboard speaks VIA protocol %1 with Kelo protocol %2; this Kelo knows VIA protocol %3 "
                          "with the Kelo protocol.")
        .arg(via_protocol)
        .arg(kelo_protocol)
        .arg(SUPPORTED_VIA_PROTOCOL.back());
}

int keycode_generation(int64_t kelo_protocol, int64_t via_protocol)
{
    // The VIA version counts only without the extension: (-1, 11) gives 6, (-1, 9) gives 5, and
    // (5, 11) gives 5.
    if (kelo_protocol == 6 || stock_via_at_least(kelo_protocol, via_protocol, VIA_PROTOCOL_KEYCODES_2022))
        return 6;
    return 5;
}

MacroFormat keyboard_macro_format(int64_t kelo_protocol, int64_t via_protocol)
{
    if (!is_stock_via(kelo_protocol, via_protocol))
        return MacroFormat(kelo_protocol);
    if (via_protocol >= VIA_PROTOCOL_PREFIXED_MACROS)
        return MacroFormat(2, false, true);
    return MacroFormat(1, false);
}

bool guards_macro_buffer(int64_t kelo_protocol, int64_t via_protocol)
{
    return is_stock_via(kelo_protocol, via_protocol);
}

} // namespace kelo
