#include "core/util/json_bounds.h"

#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// An ordered object's members as the vector they are stored in: indexed by
// position, and appended to without the map's search for an equal name.
using Members = std::vector<std::pair<const std::string, ordered_json>>;

Members& members_of(ordered_json& object)
{
    return static_cast<Members&>(object.get_ref<ordered_json::object_t&>());
}

// nlohmann starts its messages with "[json.exception.<kind>.<id>] ".
QString without_exception_id(const char* what)
{
    QString message = QString::fromUtf8(what);
    if (message.startsWith(QLatin1Char('['))) {
        const qsizetype end = message.indexOf(QLatin1String("] "));
        if (end > 0)
            message = message.mid(end + 2);
    }
    return message;
}

// Builds the document from the parser's events with an explicit stack, so
// neither depth nor width costs more than the text's length.
class BoundedBuilder {
public:
    BoundedBuilder(const QString& subject, const JsonBounds& bounds) : subject_(subject), bounds_(bounds) {}

    ordered_json take() { return std::move(root_); }
    const QString& error() const { return error_; }

    bool null() { return place(ordered_json(nullptr)); }
    bool boolean(bool value) { return place(ordered_json(value)); }
    bool number_integer(ordered_json::number_integer_t value) { return place(ordered_json(value)); }
    bool number_unsigned(ordered_json::number_unsigned_t value) { return place(ordered_json(value)); }
    bool number_float(ordered_json::number_float_t value, const ordered_json::string_t&)
    {
        return place(ordered_json(value));
    }
    bool string(ordered_json::string_t& value) { return place(ordered_json(std::move(value))); }
    bool binary(ordered_json::binary_t& value) { return place(ordered_json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(ordered_json::object()); }
    bool start_array(std::size_t) { return open(ordered_json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(ordered_json::string_t& name)
    {
        Level& level = open_.back();
        Members& members = members_of(*level.value);
        if (const std::optional<std::size_t> at = level.find(members, name)) {
            pending_ = &members[*at].second;
            return true;
        }
        if (bounds_.max_members >= 0 && static_cast<qsizetype>(members.size()) >= bounds_.max_members)
            return fail(
                QStringLiteral("%1 has an object of more than %2 members").arg(subject_).arg(bounds_.max_members));
        // The map's own insertion would search every member for the name
        // again; `find` above has already done that in constant time.
        members.emplace_back(std::move(name), ordered_json());
        level.note(members, members.size() - 1);
        pending_ = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        return fail(QStringLiteral("%1 is not valid JSON: %2").arg(subject_, without_exception_id(e.what())));
    }

private:
    struct Level {
        ordered_json* value;
        // Name → position, built only once an object is wide enough for a
        // linear search to cost more than the index.
        std::unordered_map<std::string, std::size_t> index;

        static constexpr std::size_t INDEX_FROM = 16;

        std::optional<std::size_t> find(const Members& members, const std::string& name) const
        {
            if (members.size() < INDEX_FROM) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    if (members[i].first == name)
                        return i;
                return std::nullopt;
            }
            const auto it = index.find(name);
            return it == index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }

        void note(const Members& members, std::size_t at)
        {
            if (at + 1 < INDEX_FROM)
                return;
            if (index.empty())
                for (std::size_t i = 0; i < at; ++i)
                    index.emplace(members[i].first, i);
            index.emplace(members[at].first, at);
        }
    };

    bool fail(const QString& message)
    {
        if (error_.isEmpty())
            error_ = message;
        return false;
    }

    // Where the next value goes: the root, the end of the open array, or the
    // member whose name came last. Open containers are always the last
    // element of their parent, which grows no more while they are open, so
    // the pointers on the stack stay valid.
    ordered_json* slot(ordered_json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        ordered_json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<ordered_json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *pending_ = std::move(value);
        return pending_;
    }

    bool place(ordered_json&& value)
    {
        slot(std::move(value));
        return true;
    }

    bool open(ordered_json&& container)
    {
        if (static_cast<int>(open_.size()) >= bounds_.max_depth)
            return fail(QStringLiteral("%1 nests deeper than %2 levels").arg(subject_).arg(bounds_.max_depth));
        open_.push_back({slot(std::move(container)), {}});
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    QString subject_;
    JsonBounds bounds_;
    ordered_json root_;
    std::vector<Level> open_;
    ordered_json* pending_ = nullptr;
    QString error_;
};

} // namespace

ordered_json parse_bounded_json(const QByteArray& text, const QString& subject, const JsonBounds& bounds)
{
    if (text.size() > bounds.max_bytes)
        throw Error(QStringLiteral("%1 is larger than %2 bytes").arg(subject).arg(bounds.max_bytes));
    BoundedBuilder builder(subject, bounds);
    if (!ordered_json::sax_parse(text.constData(), text.constData() + text.size(), &builder))
        throw Error(builder.error().isEmpty() ? QStringLiteral("%1 is not valid JSON").arg(subject) : builder.error());
    return builder.take();
}

} // namespace kelo
