// Feeds arbitrary settings definitions, qsids, values and value bytes to the QMK settings definition and its value
// codec, and checks what must hold for any input: no crash or undefined behaviour, only our own errors, values that
// survive encoding and decoding unchanged, and refusals exactly where a value cannot be held.
//
// Input: the first byte picks the definition (even: the one compiled into core; odd: the rest of the input is a
// definition text, checked against every qsid it declares); then a qsid (2 bytes), a value (8 bytes) and value bytes.
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using kelo::QmkSettingsDefinition;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int64_t limit_of(int width)
{
    return int64_t{1} << (8 * width);
}

// Encoding and decoding of one qsid with one value and one byte string.
void exercise(const QmkSettingsDefinition& definition, int qsid, int64_t value, const QByteArray& data)
{
    int width = 0;
    try {
        width = definition.value_width(qsid);
    } catch (const kelo::Error&) {
        // Unknown qsids and unsupported field types refuse everything.
        if (definition.is_qsid_supported(qsid)) {
            const auto& type = definition.qsid_fields().at(qsid).front().at("type");
            check(type != "boolean" && type != "integer");
        }
        bool refused = false;
        try {
            definition.qsid_serialize(qsid, value);
        } catch (const kelo::Error&) {
            refused = true;
        }
        check(refused);
        return;
    }
    check(width >= 1 && width <= QmkSettingsDefinition::MAX_WIDTH);

    const bool fits = value >= 0 && value < limit_of(width);
    try {
        const QByteArray wire = definition.qsid_serialize(qsid, value);
        check(fits);
        check(wire.size() == width);
        check(definition.qsid_deserialize(qsid, wire) == value);
    } catch (const kelo::Error&) {
        check(!fits);
    }

    try {
        const int64_t decoded = definition.qsid_deserialize(qsid, data);
        check(data.size() >= width);
        check(decoded >= 0 && decoded < limit_of(width));
        check(definition.qsid_serialize(qsid, decoded) == data.left(width));
    } catch (const kelo::Error&) {
        check(data.size() < width);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 11)
        return 0;
    uint16_t qsid = 0;
    int64_t value = 0;
    std::memcpy(&qsid, data + 1, sizeof qsid);
    std::memcpy(&value, data + 3, sizeof value);
    const QByteArray rest(reinterpret_cast<const char*>(data + 11), static_cast<int>(size - 11));

    if (data[0] % 2 == 0) {
        static const auto built_in = QmkSettingsDefinition::current();
        exercise(*built_in, qsid, value, rest);
        // Small values are the common case; the high bytes of a random value
        // almost never leave them.
        exercise(*built_in, qsid, value & 0xFFFF, rest);
        return 0;
    }

    try {
        const QmkSettingsDefinition definition = QmkSettingsDefinition::parse(rest);
        for (const auto& [declared, fields] : definition.qsid_fields()) {
            check(!fields.empty());
            exercise(definition, declared, value, rest);
            exercise(definition, declared, value & 0xFF, rest);
        }
        exercise(definition, qsid, value, rest);
    } catch (const kelo::Error&) {
        // A refused definition is one of our errors with a message.
    }
    return 0;
}
