#include "core/protocol/qmk_settings_definition.h"

#include "core/util/core_resources.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/json_bounds.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <mutex>

namespace kelo {

namespace {

using nlohmann::ordered_json;

// The listing's end marker can never name a setting.
constexpr int64_t MAX_QSID = 0xFFFE;

// Being noreturn, it lets callers use a value right after its check without an else branch.
[[noreturn]] void invalid(const QString& where, const QString& what)
{
    throw Error(QStringLiteral("invalid QMK settings definition: %1 %2").arg(where, what));
}

// The returned reference points into `object`, which must outlive it. Testing for the name first
// reports a missing member with its place instead of through the JSON library's own exception.
const ordered_json& member(const ordered_json& object, const char* name, const QString& where)
{
    if (!object.contains(name))
        invalid(where, QStringLiteral("has no \"%1\"").arg(QLatin1String(name)));
    return object.at(name);
}

QString string_member(const ordered_json& object, const char* name, const QString& where)
{
    const ordered_json& value = member(object, name, where);
    if (!value.is_string())
        invalid(where, QStringLiteral("has a \"%1\" that is not a string").arg(QLatin1String(name)));
    return QString::fromStdString(value.get<std::string>());
}

int64_t int_member(const ordered_json& object, const char* name, int64_t low, int64_t high, const QString& where)
{
    const ordered_json& value = member(object, name, where);
    bool is_integer = false;
    int64_t number = 0;
    // Compared as uint64_t before the cast, since a huge number would turn negative as int64_t.
    // This needs `high` to be zero or more. With high 255, an input of 300 leaves is_integer false
    // and is refused below.
    if (value.is_number_unsigned()) {
        // Above INT64_MAX it is out of every range asked for here.
        is_integer = value.get<uint64_t>() <= static_cast<uint64_t>(high);
        number = is_integer ? static_cast<int64_t>(value.get<uint64_t>()) : 0;
    } else if (value.is_number_integer()) {
        // Negative integers arrive here and fail the range test when below `low`. A number written
        // as 2.0 is a float, matches neither branch and is refused.
        is_integer = true;
        number = value.get<int64_t>();
    }
    if (!is_integer || number < low || number > high)
        invalid(where, QStringLiteral("has a \"%1\" that is not an integer from %2 to %3")
                           .arg(QLatin1String(name))
                           .arg(low)
                           .arg(high));
    return number;
}

// The first value that no longer fits in `width` bytes: 256 for 1, 65536 for 2. The shift is done
// in 64 bits, so `width` must stay below 8.
int64_t value_limit(int width)
{
    return int64_t{1} << (8 * width);
}

// Checks the members a field of a known type needs, on their own.
void check_field(const ordered_json& field, const QString& where)
{
    if (!field.is_object())
        invalid(where, QStringLiteral("is not an object"));
    int_member(field, "qsid", 0, MAX_QSID, where);
    // A type other than boolean or integer is accepted with no further checks.
    const QString type = string_member(field, "type", where);
    string_member(field, "title", where);
    if (type == QLatin1String("boolean")) {
        int_member(field, "bit", 0, 8 * QmkSettingsDefinition::MAX_WIDTH - 1, where);
        if (field.contains("width"))
            int_member(field, "width", 1, QmkSettingsDefinition::MAX_WIDTH, where);
    } else if (type == QLatin1String("integer")) {
        const int64_t width = int_member(field, "width", 1, QmkSettingsDefinition::MAX_WIDTH, where);
        // `min` is read first because it becomes the lower bound of `max`: with width 1 and min
        // 10, max may be 10 to 255.
        const int64_t min = int_member(field, "min", 0, value_limit(static_cast<int>(width)) - 1, where);
        int_member(field, "max", min, value_limit(static_cast<int>(width)) - 1, where);
    }
}

QString field_place(const ordered_json& tab, size_t tab_index, size_t field_index)
{
    const QString name = tab.contains("name") && tab.at("name").is_string()
                             ? QString::fromStdString(tab.at("name").get<std::string>())
                             : QString::number(tab_index);
    return QStringLiteral("tab \"%1\" field %2").arg(name, QString::number(field_index));
}

// Guards the pointer only. Callers take their own shared_ptr and read without the lock, and a
// replaced definition lives until its last user lets go.
std::mutex current_mutex;
std::shared_ptr<const QmkSettingsDefinition> current_definition;

} // namespace

QmkSettingsDefinition QmkSettingsDefinition::parse(const QByteArray& text)
{
    QmkSettingsDefinition definition;
    try {
        definition.settings_defs_ = parse_bounded_json(text, QStringLiteral("the document"));
    } catch (const Error& e) {
        throw Error(QStringLiteral("invalid QMK settings definition: %1").arg(e.message()));
    }
    const ordered_json& doc = definition.settings_defs_;
    if (!doc.is_object() || !doc.contains("tabs") || !doc.at("tabs").is_array())
        invalid(QStringLiteral("the document"), QStringLiteral("is not an object with a \"tabs\" array"));

    const ordered_json& tabs = doc.at("tabs");
    for (size_t t = 0; t < tabs.size(); ++t) {
        const ordered_json& tab = tabs[t];
        const QString tab_place = QStringLiteral("tab %1").arg(t);
        if (!tab.is_object())
            invalid(tab_place, QStringLiteral("is not an object"));
        string_member(tab, "name", tab_place);
        const ordered_json& fields = member(tab, "fields", tab_place);
        if (!fields.is_array())
            invalid(tab_place, QStringLiteral("has a \"fields\" that is not an array"));
        for (size_t f = 0; f < fields.size(); ++f) {
            check_field(fields[f], field_place(tab, t, f));
            definition.qsid_fields_[fields[f].at("qsid").get<int>()].push_back(fields[f]);
        }
    }

    // What ties the fields of one qsid together: one type, one integer field
    // at most, and bits inside the width the first field declares.
    for (const auto& [qsid, fields] : definition.qsid_fields_) {
        const QString place = QStringLiteral("QMK setting %1").arg(qsid);
        const std::string type = fields.front().at("type").get<std::string>();
        for (const ordered_json& field : fields)
            if (field.at("type").get<std::string>() != type)
                invalid(place, QStringLiteral("mixes fields of different types"));
        int width = 0;
        if (type == "integer") {
            if (fields.size() > 1)
                invalid(place, QStringLiteral("is an integer carried by %1 fields").arg(fields.size()));
            width = fields.front().at("width").get<int>();
        } else if (type == "boolean") {
            width = fields.front().value("width", 1);
            for (const ordered_json& field : fields)
                if (field.at("bit").get<int>() >= 8 * width)
                    invalid(
                        place,
                        QStringLiteral("has bit %1 outside its %2 byte(s)").arg(field.at("bit").get<int>()).arg(width));
        }
        definition.widths_[qsid] = width;
    }
    return definition;
}

QmkSettingsDefinition QmkSettingsDefinition::load(const QString& path)
{
    return parse(read_input_file(path, DEFINITION_FILE_MAX_BYTES, "a QMK settings definition"));
}

void QmkSettingsDefinition::initialize(const QString& path)
{
    // Loading before taking the lock means a throw leaves the previous definition in place, and
    // other threads do not wait for the file.
    auto loaded = std::make_shared<const QmkSettingsDefinition>(load(path));
    const std::lock_guard lock(current_mutex);
    current_definition = std::move(loaded);
}

std::shared_ptr<const QmkSettingsDefinition> QmkSettingsDefinition::current()
{
    const std::lock_guard lock(current_mutex);
    // The lock is held through the load, so threads arriving together load the file once. If the
    // load throws, the pointer stays empty and the next call tries again.
    if (!current_definition)
        current_definition = std::make_shared<const QmkSettingsDefinition>(
            load(core_resource_path(QStringLiteral("qmk_settings.json"))));
    return current_definition;
}

bool QmkSettingsDefinition::is_qsid_supported(int qsid) const
{
    return qsid_fields_.contains(qsid);
}

int QmkSettingsDefinition::value_width(int qsid) const
{
    const auto it = widths_.find(qsid);
    if (it == widths_.end())
        throw Error(QStringLiteral("QMK setting %1 is not in the settings definition").arg(qsid));
    if (it->second == 0)
        throw Error("unsupported field");
    return it->second;
}

QByteArray QmkSettingsDefinition::qsid_serialize(int qsid, int64_t value) const
{
    const int width = value_width(qsid);
    if (value < 0 || value >= value_limit(width))
        throw Error(
            QStringLiteral("value %1 does not fit the %2 byte(s) of QMK setting %3").arg(value).arg(width).arg(qsid));
    // Lowest byte first: 300 with width 2 is 0x012C and becomes 2C 01. The range check above
    // ensures that no set bit is dropped.
    QByteArray data(width, '\0');
    for (int i = 0; i < width; ++i)
        data[i] = static_cast<char>(value >> (8 * i));
    return data;
}

int64_t QmkSettingsDefinition::qsid_deserialize(int qsid, const QByteArray& data) const
{
    const int width = value_width(qsid);
    // Extra bytes are ignored, but missing ones raise an error, since the loop below reads exactly
    // `width` bytes.
    if (data.size() < width)
        throw Error(
            QStringLiteral("QMK setting %1 needs %2 value byte(s), got %3").arg(qsid).arg(width).arg(data.size()));
    int64_t value = 0;
    // Starts at the highest byte: 2C 01 gives 1, then 1 * 256 + 44 = 300. Without the uint8_t
    // cast, a byte of 0x80 or more would be sign-extended where char is signed and spoil the upper
    // bits.
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(data[i]);
    return value;
}

} // namespace kelo
