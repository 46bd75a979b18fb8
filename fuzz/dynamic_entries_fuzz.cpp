// Feeds arbitrary bytes to the dynamic entry records: as a 10-byte wire record
// and as a layout-file element of each kind, in both keycode generations.
// Checks what must hold for any input: no crash or undefined behaviour, only
// our own errors, and forms that read back to themselves.
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/dynamic_entries.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using json = nlohmann::ordered_json;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void records(const QByteArray& record, const kelo::KeycodeRegistry& keycodes)
{
    const kelo::TapDanceEntry tap_dance = kelo::TapDanceEntry::from_record(record, keycodes);
    check(tap_dance.serialize(keycodes) == record.left(kelo::DYNAMIC_RECORD_SIZE));
    const kelo::ComboEntry combo = kelo::ComboEntry::from_record(record, keycodes);
    check(combo.serialize(keycodes) == record.left(kelo::DYNAMIC_RECORD_SIZE));
    const kelo::KeyOverrideEntry key_override = kelo::KeyOverrideEntry::from_record(record, keycodes);
    // Everything but bit 6 of the options byte comes back.
    QByteArray expected = record.left(kelo::DYNAMIC_RECORD_SIZE);
    expected[9] = static_cast<char>(expected[9] & ~0x40);
    check(key_override.serialize(keycodes) == expected);
    check(kelo::KeyOverrideEntry::from_record(key_override.serialize(keycodes), keycodes)
              .same_record(key_override, keycodes));
}

template <typename Entry, typename Restore>
void element(const json& value, Restore restore)
{
    Entry entry;
    try {
        entry = restore(value);
    } catch (const kelo::Error&) {
        return;
    }
    // What was accepted saves to a form that restores to the same entry.
    const Entry again = restore(json::parse(entry.save().dump()));
    check(again.save() == entry.save());
}

void elements(const json& value)
{
    element<kelo::TapDanceEntry>(value, [](const json& v) { return kelo::TapDanceEntry::restore(v, 0); });
    element<kelo::ComboEntry>(value, [](const json& v) { return kelo::ComboEntry::restore(v, 0); });
    element<kelo::KeyOverrideEntry>(value, [](const json& v) {
        kelo::KeyOverrideEntry entry;
        entry.restore(v, 0);
        return entry;
    });
}

} // namespace

// The first byte picks the generation (low bit); the next ten are a record,
// and everything after the first byte is also tried as JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const auto registry_of = [](int protocol) {
        kelo::KeyboardKeycodeInfo info;
        info.kelo_protocol = protocol;
        info.layers = 16;
        info.macro_count = 16;
        info.tap_dance_count = 32;
        return kelo::make_keyboard_keycode_registry(info);
    };
    static const kelo::KeycodeRegistryPtr generation5 = registry_of(5);
    static const kelo::KeycodeRegistryPtr generation6 = registry_of(6);
    const kelo::KeycodeRegistry& keycodes = (data[0] & 1) ? *generation6 : *generation5;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    if (rest.size() >= kelo::DYNAMIC_RECORD_SIZE)
        records(rest, keycodes);
    const json value = json::parse(rest.constData(), rest.constData() + rest.size(), nullptr, false);
    if (!value.is_discarded())
        elements(value);
    return 0;
}
