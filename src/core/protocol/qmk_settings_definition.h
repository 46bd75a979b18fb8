#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kelo {

// The settings definition ("qmk_settings.json"): which QMK settings the
// program knows, how the settings tab shows them, and how wide each setting's
// value is on the wire.
//
//     {"tabs": [{"name": "Tap-Hold", "fields": [
//         {"qsid": 7, "type": "integer", "title": "Tapping term (ms)", "min": 0, "max": 10000, "width": 2},
//         {"qsid": 8, "type": "boolean", "title": "Permissive hold", "bit": 0}, ...]}, ...]}
//
// A boolean field owns bit "bit" of its setting's value; several may share a
// qsid, and the value is then a bit field whose width is the "width" of the
// qsid's first field (1 byte when it has none). An integer field owns the
// whole value, "width" bytes wide, and no other field may carry its qsid.
// Values go over the wire as unsigned little-endian integers of that width.
class QmkSettingsDefinition {
public:
    // The widest value a field may declare: values are held as int64_t, and
    // the firmware's settings are at most 32 bits.
    static constexpr int MAX_WIDTH = 4;

    // Parses and checks a definition text. Throws kelo::Error naming the
    // place of the fault when the text is not JSON or not of the shape above.
    // Fields of another type are kept: they fail only where they are used
    // (decoding says "unsupported field").
    static QmkSettingsDefinition parse(const QByteArray& text);
    // Reads and parses the file at `path` (":/..." resource paths included).
    static QmkSettingsDefinition load(const QString& path);

    // The process-wide definition the connection and the layout files use.
    // initialize() replaces it with the file at `path` (the application
    // passes its resource path) and throws when that file is missing or
    // invalid; until someone does, the first use of current() loads the copy
    // compiled into the core library.
    static void initialize(const QString& path);
    static std::shared_ptr<const QmkSettingsDefinition> current();

    // The parsed document.
    const nlohmann::ordered_json& settings_defs() const { return settings_defs_; }
    // qsid → the fields carrying it, in document order (tab by tab, field by
    // field).
    const std::map<int, std::vector<nlohmann::ordered_json>>& qsid_fields() const { return qsid_fields_; }

    // True when some field carries `qsid`.
    bool is_qsid_supported(int qsid) const;

    // Width in bytes of the value of `qsid`. Throws for a qsid no field
    // carries, and "unsupported field" when its first field is neither
    // boolean nor integer.
    int value_width(int qsid) const;
    // The value bytes of `qsid`. Throws, besides the value_width() errors,
    // when `value` is negative or does not fit the width.
    QByteArray qsid_serialize(int qsid, int64_t value) const;
    // Decodes the first width bytes of `data`; throws (besides the
    // value_width() errors) when `data` is shorter.
    int64_t qsid_deserialize(int qsid, const QByteArray& data) const;

private:
    QmkSettingsDefinition() = default;

    nlohmann::ordered_json settings_defs_;
    std::map<int, std::vector<nlohmann::ordered_json>> qsid_fields_;
    // qsid → value width; 0 for a qsid whose first field has another type.
    std::map<int, int> widths_;
};

} // namespace kelo
