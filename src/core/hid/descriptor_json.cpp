/*
 * Converts between HidDescriptor and its JSON text. Parsing goes from syntax to the object and its
 * path, then to the numbers and texts through two small readers, and the first problem found ends
 * it with an Error, so a caller gets a whole descriptor or none. Writing fills the same member
 * names.
 */
#include "core/hid/descriptor_json.h"

#include "core/util/error.h"

#include <nlohmann/json.hpp>

namespace kelo {

namespace {

uint16_t read_u16(const nlohmann::json& doc, const char* name)
{
    if (!doc.contains(name))
        throw Error(QStringLiteral("missing member \"%1\"").arg(QLatin1String(name)));
    const auto& value = doc.at(name);
    // The type test comes first, as get() on a string would throw the library's own exception. The
    // range is tested on 64 bits before narrowing: 65536 cast straight to uint16_t would become 0.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 0xFFFF)
        throw Error(QStringLiteral("member \"%1\" must be an integer from 0 to 65535").arg(QLatin1String(name)));
    return static_cast<uint16_t>(value.get<int64_t>());
}

// Text members may be absent or null, as hidapi reports devices without them.
QString read_text(const nlohmann::json& doc, const char* name)
{
    if (!doc.contains(name) || doc.at(name).is_null())
        return {};
    if (!doc.at(name).is_string())
        throw Error(QStringLiteral("member \"%1\" must be a string").arg(QLatin1String(name)));
    return QString::fromStdString(doc.at(name).get<std::string>());
}

} // namespace

HidDescriptor parse_hid_descriptor_json(const QByteArray& json)
{
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json.constData(), json.constData() + json.size());
    } catch (const nlohmann::json::parse_error& e) {
        throw Error(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }
    if (!doc.is_object())
        throw Error("not a JSON object");
    if (!doc.contains("path") || !doc.at("path").is_string() || doc.at("path").get<std::string>().empty())
        throw Error("member \"path\" must be a non-empty string");

    HidDescriptor desc;
    desc.path = QByteArray::fromStdString(doc.at("path").get<std::string>());
    desc.vendor_id = read_u16(doc, "vendor_id");
    desc.product_id = read_u16(doc, "product_id");
    desc.usage_page = read_u16(doc, "usage_page");
    desc.usage = read_u16(doc, "usage");
    desc.serial_number = read_text(doc, "serial_number");
    desc.manufacturer_string = read_text(doc, "manufacturer_string");
    desc.product_string = read_text(doc, "product_string");
    return desc;
}

QByteArray hid_descriptor_to_json(const HidDescriptor& desc)
{
    // The ordered variant keeps members in the order they are added here; the plain json type
    // would sort them by name.
    nlohmann::ordered_json doc;
    // The bytes go in unchanged and must be valid UTF-8, or dump() throws.
    doc["path"] = desc.path.toStdString();
    doc["vendor_id"] = desc.vendor_id;
    doc["product_id"] = desc.product_id;
    doc["serial_number"] = desc.serial_number.toStdString();
    doc["manufacturer_string"] = desc.manufacturer_string.toStdString();
    doc["product_string"] = desc.product_string.toStdString();
    doc["usage_page"] = desc.usage_page;
    doc["usage"] = desc.usage;
    return QByteArray::fromStdString(doc.dump(2));
}

} // namespace kelo
