#include "sim/feature_groups.h"

#include <algorithm>

namespace kelo::sim {

namespace {

constexpr uint8_t QMK_SETTINGS_QUERY = 0x09;
constexpr uint8_t QMK_SETTINGS_GET = 0x0A;
constexpr uint8_t QMK_SETTINGS_SET = 0x0B;
constexpr uint8_t QMK_SETTINGS_RESET = 0x0C;

// The extension version that brought the settings commands; older firmware
// does not know them.
constexpr uint32_t SETTINGS_VERSION = 4;

constexpr int IDS_PER_REPLY = 16;
constexpr uint16_t END_OF_LIST = 0xFFFF;
constexpr uint8_t STATUS_OK = 0;
constexpr uint8_t STATUS_UNKNOWN = 1;

uint8_t byte_at(const QByteArray& data, int index)
{
    return index < data.size() ? static_cast<uint8_t>(data[index]) : 0;
}

uint16_t qsid_of(const QByteArray& request)
{
    return static_cast<uint16_t>(byte_at(request, 2) | byte_at(request, 3) << 8);
}

uint32_t width_mask(int width)
{
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

void put_u16_le(QByteArray& out, int offset, uint16_t value)
{
    out[offset] = static_cast<char>(value);
    out[offset + 1] = static_cast<char>(value >> 8);
}

// Sixteen ids in increasing order after `cursor`, the places not filled
// holding the end marker.
void list_after(const SimQmkSettings& settings, uint16_t cursor, QByteArray& reply)
{
    std::vector<uint16_t> ids;
    switch (settings.query_fault) {
    case SimQmkQueryFault::None:
        for (auto it = settings.entries.upper_bound(cursor); it != settings.entries.end() && ids.size() < IDS_PER_REPLY;
             ++it)
            ids.push_back(it->first);
        break;
    case SimQmkQueryFault::IgnoresCursor:
        for (auto it = settings.entries.begin(); it != settings.entries.end() && ids.size() < IDS_PER_REPLY; ++it)
            ids.push_back(it->first);
        break;
    case SimQmkQueryFault::CreepsByOne:
        if (cursor < END_OF_LIST - 1)
            ids.assign(IDS_PER_REPLY, static_cast<uint16_t>(cursor + 1));
        break;
    }
    ids.resize(IDS_PER_REPLY, END_OF_LIST);
    for (int i = 0; i < IDS_PER_REPLY; ++i)
        put_u16_le(reply, 2 * i, ids[static_cast<size_t>(i)]);
}

} // namespace

// QMK settings: the listing, reads and writes by id with a status byte first
// (non-zero for an id the firmware does not have), and the reset to defaults.
// Ids are 16-bit little-endian; values are little-endian of the setting's
// width, and a write keeps only the bytes of that width.
void install_qmk_settings_commands(CommandTable& table)
{
    table.add_extension(QMK_SETTINGS_QUERY, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (state.kelo_protocol < SETTINGS_VERSION)
            return false;
        list_after(state.qmk_settings, qsid_of(request), reply);
        return true;
    });
    table.add_extension(QMK_SETTINGS_GET, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (state.kelo_protocol < SETTINGS_VERSION)
            return false;
        const uint16_t qsid = qsid_of(request);
        const auto it = state.qmk_settings.entries.find(qsid);
        if (it == state.qmk_settings.entries.end() || state.qmk_settings.failing_reads.contains(qsid)) {
            reply[0] = static_cast<char>(STATUS_UNKNOWN);
            return true;
        }
        reply[0] = static_cast<char>(STATUS_OK);
        // Values are held in 32 bits; a wider setting reads as zeros above.
        for (int i = 0; i < std::min(it->second.width, 4); ++i)
            reply[1 + i] = static_cast<char>(it->second.value >> (8 * i));
        return true;
    });
    table.add_extension(QMK_SETTINGS_SET, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (state.kelo_protocol < SETTINGS_VERSION)
            return false;
        const auto it = state.qmk_settings.entries.find(qsid_of(request));
        if (it == state.qmk_settings.entries.end()) {
            reply[0] = static_cast<char>(STATUS_UNKNOWN);
            return true;
        }
        uint32_t value = 0;
        for (int i = std::min(it->second.width, 4) - 1; i >= 0; --i)
            value = value << 8 | byte_at(request, 4 + i);
        it->second.value = value & width_mask(it->second.width);
        reply[0] = static_cast<char>(STATUS_OK);
        return true;
    });
    table.add_extension(QMK_SETTINGS_RESET, [](SimState& state, const QByteArray&, QByteArray&) {
        if (state.kelo_protocol < SETTINGS_VERSION)
            return false;
        state.qmk_settings.reset();
        return true;
    });
}

} // namespace kelo::sim
