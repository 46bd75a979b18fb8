#include "sim/feature_groups.h"

#include "sim/sim_custom_values.h"

namespace kelo::sim {

namespace {

constexpr uint8_t CUSTOM_SET_VALUE = 0x07;
constexpr uint8_t CUSTOM_GET_VALUE = 0x08;
constexpr uint8_t CUSTOM_SAVE = 0x09;
constexpr int CHANNELS_SINCE = 12;

// The stored value whose address the request starts with (after the
// command), the longest such address when several are.
std::map<QByteArray, QByteArray>::iterator find_value(SimCustomValues& store, const QByteArray& request)
{
    const QByteArray after_command = request.mid(1);
    auto found = store.values.end();
    for (auto it = store.values.begin(); it != store.values.end(); ++it) {
        if (after_command.startsWith(it->first) &&
            (found == store.values.end() || it->first.size() > found->first.size()))
            found = it;
    }
    return found;
}

// `store` answers what the lighting handler `lighting` leaves unhandled, on
// firmware that has channels.
CommandTable::Handler behind(CommandTable::Handler lighting, CommandTable::Handler store)
{
    return [lighting = std::move(lighting), store = std::move(store)](SimState& state, const QByteArray& request,
                                                                      QByteArray& reply) {
        if (lighting && lighting(state, request, reply))
            return true;
        return state.stock_via_at_least(CHANNELS_SINCE) && store(state, request, reply);
    };
}

bool store_get(SimState& state, const QByteArray& request, QByteArray& reply)
{
    const auto it = find_value(state.custom, request);
    if (it == state.custom.values.end())
        return false;
    reply.replace(1 + it->first.size(), it->second.size(), it->second);
    return true;
}

bool store_set(SimState& state, const QByteArray& request, QByteArray&)
{
    const auto it = find_value(state.custom, request);
    if (it == state.custom.values.end())
        return false;
    it->second = request.mid(1 + it->first.size(), it->second.size());
    state.custom.writes.push_back(request.mid(1));
    return true;
}

bool store_save(SimState& state, const QByteArray& request, QByteArray&)
{
    const auto channel = static_cast<uint8_t>(request[1]);
    for (const auto& [address, value] : state.custom.values) {
        if (static_cast<uint8_t>(address[0]) == channel) {
            ++state.custom.saves[channel];
            return true;
        }
    }
    return false;
}

} // namespace

// The menus' custom values, behind the stock lighting channels: a request
// the lighting handlers answer is theirs; the store answers the addresses of
// the definition's menus; anything else stays unhandled.
void install_custom_value_commands(CommandTable& table)
{
    for (const auto& [command, store] :
         {std::make_pair(CUSTOM_GET_VALUE, &store_get), std::make_pair(CUSTOM_SET_VALUE, &store_set),
          std::make_pair(CUSTOM_SAVE, &store_save)})
        table.add_via(command, behind(table.via(command), store));
}

} // namespace kelo::sim
