/*
 * Exercises the QMK settings definition: parsing and validating its JSON, grouping fields by qsid,
 * converting values to and from bytes, and holding one definition for the whole process. The first
 * tests check the shipped resource through QmkSettingsDefinition::current(), while the codec and
 * refusal tests parse literal text and leave the shared definition alone. Tables of cases drive
 * the codec and refusal tests, and the codec ones use the common SHAPES document. The last test
 * installs a definition of its own and has to restore the built-in one, because the resource tests
 * read whatever is current.
 */
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/core_resources.h"
#include "core/util/error.h"

#include "support/bytes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <utility>

namespace kelo {
namespace {

using nlohmann::ordered_json;
using test::bytes;

// Parses a literal without installing it as the current definition. An Error thrown by parse
// passes straight through, which is what the refusal tests catch.
QmkSettingsDefinition definition_of(const char* text)
{
    return QmkSettingsDefinition::parse(QByteArray(text));
}

// A definition with one of each shape the codec distinguishes.
const char* const SHAPES = R"({"tabs": [
  {"name": "A", "fields": [
    {"qsid": 1, "type": "boolean", "title": "one byte by default", "bit": 0},
    {"qsid": 1, "type": "boolean", "title": "second bit", "bit": 7},
    {"qsid": 2, "type": "boolean", "title": "two bytes", "bit": 9, "width": 2},
    {"qsid": 3, "type": "integer", "title": "byte", "min": 0, "max": 255, "width": 1},
    {"qsid": 4, "type": "integer", "title": "word", "min": 0, "max": 10000, "width": 2}]},
  {"name": "B", "fields": [
    {"qsid": 1, "type": "boolean", "title": "same qsid, other tab", "bit": 3},
    {"qsid": 5, "type": "integer", "title": "long", "min": 0, "max": 4294967295, "width": 4},
    {"qsid": 6, "type": "slider", "title": "a type the program does not show"}]}]})";

// --- the resource shipped with the program ---------------------------------

TEST(QmkSettingsResource, EveryFieldIsWellFormed)
{
    const auto definition = QmkSettingsDefinition::current();
    const ordered_json& tabs = definition->settings_defs().at("tabs");
    ASSERT_FALSE(tabs.empty());

    // These two sets live outside the tab loop because a qsid may have fields in several tabs, so
    // bit ownership has to be checked over the whole document. The set of titles, in contrast, is
    // new for each tab, so two tabs may use the same title.
    std::set<std::pair<int, int>> owned_bits;
    std::set<int> integer_qsids;
    for (const ordered_json& tab : tabs) {
        const std::string name = tab.at("name").get<std::string>();
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        // An ASSERT returns from the test at once, so nothing after it runs for a tab without
        // fields.
        ASSERT_FALSE(tab.at("fields").empty()) << "a tab without rows";
        std::set<std::string> titles;
        for (const ordered_json& field : tab.at("fields")) {
            const std::string title = field.at("title").get<std::string>();
            SCOPED_TRACE(title);
            EXPECT_TRUE(titles.insert(title).second) << "two rows of one tab share a title";
            const int qsid = field.at("qsid").get<int>();
            EXPECT_GT(qsid, 0) << "the listing starts after qsid 0, so 0 is never reported";
            // The highest id allowed is 65534; the loader refuses 65535 too, as the
            // QsidOfTheEndMarker case below shows.
            EXPECT_LT(qsid, 0xFFFF);
            const std::string type = field.at("type").get<std::string>();
            const int width = definition->value_width(qsid);
            if (type == "boolean") {
                // This only notices an integer row that came earlier in the document. A boolean
                // row followed by an integer row of the same qsid is found by the loop at the end.
                EXPECT_FALSE(integer_qsids.contains(qsid));
                const int bit = field.at("bit").get<int>();
                EXPECT_TRUE(owned_bits.insert({qsid, bit}).second) << "bit " << bit << " owned twice";
                // Bits count from 0, so a width of 1 allows bits 0 to 7 and a width of 4 allows
                // bits 0 to 31.
                EXPECT_LT(bit, 8 * width);
                // Only the first field's width counts; a different one on a
                // later field would mislead whoever edits the file.
                EXPECT_EQ(field.value("width", 1), width);
            } else {
                ASSERT_EQ(type, "integer");
                EXPECT_TRUE(integer_qsids.insert(qsid).second) << "integer qsid " << qsid << " on two rows";
                // An integer field must state its width, and at() throws if it is absent; the
                // default of one byte used above is for booleans only.
                EXPECT_EQ(field.at("width").get<int>(), width);
                EXPECT_LE(field.at("min").get<int64_t>(), field.at("max").get<int64_t>());
                // qsid_serialize throws when a value does not fit the width, so this proves that
                // the top of the offered range can be sent. With a width of 2, for instance, a max
                // of 65535 passes and 65536 would not.
                EXPECT_NO_THROW(definition->qsid_serialize(qsid, field.at("max").get<int64_t>()));
            }
        }
    }
    // Runs after both sets are complete, so the result does not depend on whether the boolean or
    // the integer row came first.
    for (const auto& [qsid, bit] : owned_bits)
        EXPECT_FALSE(integer_qsids.contains(qsid)) << qsid;
}

// The ids are the firmware's; a slip here would write one setting's value
// into another.
TEST(QmkSettingsResource, KnowsTheFirmwareIds)
{
    struct Expected {
        int qsid;
        const char* type;
        int width;
    };
    // Each row pins the type and byte width of one id. Changing a width here means a different
    // number of bytes is expected from qsid_serialize, not just a different limit.
    const Expected expected[] = {
        {1, "boolean", 1},  // grave escape overrides
        {2, "integer", 2},  // combo term
        {3, "boolean", 1},  // auto shift options
        {4, "integer", 2},  // auto shift timeout
        {5, "integer", 1},  // one shot tap toggle
        {6, "integer", 2},  // one shot timeout
        {7, "integer", 2},  // tapping term
        {8, "boolean", 1},  // tap-hold options
        {9, "integer", 2},  // mouse keys delay ...
        {17, "integer", 2}, // ... to wheel time to max
        {18, "integer", 2}, // tap code delay
        {19, "integer", 2}, // tap hold caps delay
        {20, "integer", 1}, // tapping toggle
        {21, "boolean", 4}, // magic and host options
        {22, "integer", 2}, // quick tap term
    };
    const auto definition = QmkSettingsDefinition::current();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.qsid);
        // Asserted rather than expected, because the next line looks the qsid up with at(), which
        // would throw for an id that is absent.
        ASSERT_TRUE(definition->is_qsid_supported(e.qsid));
        // Looking at the first field is enough, since the loader refuses a qsid whose fields have
        // different types.
        EXPECT_EQ(definition->qsid_fields().at(e.qsid).front().at("type").get<std::string>(), e.type);
        EXPECT_EQ(definition->value_width(e.qsid), e.width);
    }
    // The table holds only the two ends of the mouse keys range. For ids 10 to 16 this checks that
    // they are present, not their type or width.
    for (int qsid = 9; qsid <= 17; ++qsid)
        EXPECT_TRUE(definition->is_qsid_supported(qsid)) << qsid;
    EXPECT_FALSE(definition->is_qsid_supported(0));
    EXPECT_FALSE(definition->is_qsid_supported(0xFFFF));
}

// --- value encoding --------------------------------------------------------

struct CodecCase {
    // Becomes the last part of the test's name, so GoogleTest requires it to be unique within the
    // table and made of letters and digits.
    const char* name;
    int qsid;
    // Signed and 64 bits wide so that the full four-byte range stays positive: 0xFFFFFFFF is
    // 4294967295 here, not -1.
    int64_t value;
    QByteArray wire;
};

class QmkSettingsCodec : public testing::TestWithParam<CodecCase> {};

// Encodes the value and compares bytes, then decodes the same bytes with four more appended. If
// decoding used the length of its input rather than the width, those extra bytes would change the
// result. Both sides are compared as hex so that a failure prints readable bytes.
TEST_P(QmkSettingsCodec, EncodesLittleEndianAtTheWidthAndBack)
{
    const QmkSettingsDefinition definition = definition_of(SHAPES);
    const CodecCase& c = GetParam();
    EXPECT_EQ(definition.qsid_serialize(c.qsid, c.value).toHex(' '), c.wire.toHex(' '));
    // Decoding reads only the first width bytes of what it is given.
    EXPECT_EQ(definition.qsid_deserialize(c.qsid, c.wire + bytes({0xAA, 0xBB, 0xCC, 0xDD})), c.value);
}

// The low byte comes first: 300 is 0x012C and travels as 2C 01, and bit 9 of the two-byte boolean
// is 0x0200, which puts 02 in the second byte. 0x89 sets bits 0, 3 and 7, the three that qsid 1
// owns across both tabs. WordAtItsTop passes 65535 although the field's max is 10000, so the
// encoder's limit is the width and not the field's range.
INSTANTIATE_TEST_SUITE_P(Values, QmkSettingsCodec,
                         testing::Values(CodecCase{"BooleanWithoutWidthIsOneByte", 1, 0x89, bytes({0x89})},
                                         CodecCase{"BooleanOfTwoBytes", 2, 0x0200, bytes({0x00, 0x02})},
                                         CodecCase{"ByteAtItsTop", 3, 255, bytes({0xFF})},
                                         CodecCase{"WordOf300", 4, 300, bytes({0x2C, 0x01})},
                                         CodecCase{"WordOfZero", 4, 0, bytes({0x00, 0x00})},
                                         CodecCase{"WordAtItsTop", 4, 0xFFFF, bytes({0xFF, 0xFF})},
                                         CodecCase{"LongAtItsTop", 5, 0xFFFFFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
                                         CodecCase{"LongMixed", 5, 0x12345678, bytes({0x78, 0x56, 0x34, 0x12})}),
                         [](const testing::TestParamInfo<CodecCase>& info) { return info.param.name; });

struct CodecError {
    const char* name;
    int qsid;
    int64_t value;
    // Compared as the whole message, so a change of wording in the encoder needs a change here.
    const char* message;
};

class QmkSettingsCodecError : public testing::TestWithParam<CodecError> {};

TEST_P(QmkSettingsCodecError, RefusesToEncode)
{
    const QmkSettingsDefinition definition = definition_of(SHAPES);
    const CodecError& c = GetParam();
    try {
        definition.qsid_serialize(c.qsid, c.value);
        // FAIL records the failure and returns from the test, so the handler below is not
        // involved. An exception of a type other than Error is not caught here and fails the test
        // as well.
        FAIL() << "encoded";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), c.message);
    }
}

// The first value refused is 2 to the power of 8 times the width: 256 for one byte, 65536 for two,
// 4294967296 for four. A negative number is refused rather than wrapped, so -1 never becomes FF
// FF. Qsid 99 is absent from SHAPES, whereas qsid 6 is present with a type that has no encoding,
// hence the two different messages.
INSTANTIATE_TEST_SUITE_P(
    Values, QmkSettingsCodecError,
    testing::Values(CodecError{"BooleanAboveOneByte", 1, 256, "value 256 does not fit the 1 byte(s) of QMK setting 1"},
                    CodecError{"ByteJustAbove", 3, 256, "value 256 does not fit the 1 byte(s) of QMK setting 3"},
                    CodecError{"WordJustAbove", 4, 65536, "value 65536 does not fit the 2 byte(s) of QMK setting 4"},
                    CodecError{"LongJustAbove", 5, 0x100000000,
                               "value 4294967296 does not fit the 4 byte(s) of QMK setting 5"},
                    CodecError{"Negative", 4, -1, "value -1 does not fit the 2 byte(s) of QMK setting 4"},
                    CodecError{"UnknownQsid", 99, 1, "QMK setting 99 is not in the settings definition"},
                    CodecError{"OtherFieldType", 6, 1, "unsupported field"}),
    [](const testing::TestParamInfo<CodecError>& info) { return info.param.name; });

TEST(QmkSettingsCodec, DecodingRefusesDataShorterThanTheWidthAndUnknownTypes)
{
    const QmkSettingsDefinition definition = definition_of(SHAPES);
    // Qsid 5 is four bytes wide and gets three, and qsid 4 is two bytes wide and gets none. Short
    // data is an error and is not padded with zeros.
    EXPECT_THROW(definition.qsid_deserialize(5, bytes({1, 2, 3})), Error);
    EXPECT_THROW(definition.qsid_deserialize(4, QByteArray()), Error);
    try {
        // Four bytes are plenty for any allowed width, so a refusal here comes from the slider
        // type and not from the length, which the message confirms.
        definition.qsid_deserialize(6, bytes({1, 2, 3, 4}));
        FAIL() << "decoded";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unsupported field"));
    }
}

// Fields that share a qsid are gathered from all tabs into one list, tab after tab. The order
// matters because the first field decides the width of the value.
TEST(QmkSettingsDefinitionTest, GroupsFieldsByQsidInDocumentOrder)
{
    const QmkSettingsDefinition definition = definition_of(SHAPES);
    const auto& fields = definition.qsid_fields().at(1);
    // Stops the test if the size is wrong, since the lines below index up to 2.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].at("title"), "one byte by default");
    EXPECT_EQ(fields[1].at("title"), "second bit");
    EXPECT_EQ(fields[2].at("title"), "same qsid, other tab");
    // Supported means only that the document lists the qsid. Id 6 counts although its slider type
    // can be neither encoded nor decoded.
    EXPECT_TRUE(definition.is_qsid_supported(6));
    EXPECT_FALSE(definition.is_qsid_supported(7));
}

// --- documents the loader refuses --------------------------------------------

struct BadDocument {
    const char* name;
    const char* text;
    const char* message;
};

class QmkSettingsBadDocument : public testing::TestWithParam<BadDocument> {};

// Parsing alone must throw, so a faulty document is refused before any value is encoded with it.
// The complete message is compared, including the tab and field index, which count from 0.
TEST_P(QmkSettingsBadDocument, IsRefusedWithThePlaceOfTheFault)
{
    try {
        definition_of(GetParam().text);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
}

// Wraps field objects in a document with one tab named T. It relies on the compiler joining
// adjacent string literals, so the argument has to be a literal; several fields go into the same
// literal, separated by commas.
#define TAB(fields) R"({"tabs": [{"name": "T", "fields": [)" fields "]}]}"

// Faults within one field are reported with tab and field, while faults that show only when the
// fields of a qsid are compared name the setting instead. The bound on max follows from the width:
// one byte ends at 255, so 256 is refused. Bit 8 without a width fails because a boolean defaults
// to one byte, bits 0 to 7.
INSTANTIATE_TEST_SUITE_P(
    Documents, QmkSettingsBadDocument,
    testing::Values(
        BadDocument{"NoTabs", R"({"tab": []})",
                    "invalid QMK settings definition: the document is not an object with a \"tabs\" array"},
        BadDocument{"TabWithoutFields", R"({"tabs": [{"name": "T"}]})",
                    "invalid QMK settings definition: tab 0 has no \"fields\""},
        BadDocument{"FieldWithoutQsid", TAB(R"({"type": "boolean", "title": "x", "bit": 0})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has no \"qsid\""},
        // A tab name is text, never a placeholder.
        BadDocument{"TabNameHoldingAPlaceholder",
                    R"({"tabs": [{"name": "%1 and %2", "fields": [{"type": "boolean", "title": "x", "bit": 0}]}]})",
                    "invalid QMK settings definition: tab \"%1 and %2\" field 0 has no \"qsid\""},
        BadDocument{"QsidAsText", TAB(R"({"qsid": "7", "type": "boolean", "title": "x", "bit": 0})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has a \"qsid\" that is not an integer from 0 "
                    "to 65534"},
        BadDocument{"QsidOfTheEndMarker", TAB(R"({"qsid": 65535, "type": "boolean", "title": "x", "bit": 0})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has a \"qsid\" that is not an integer from 0 "
                    "to 65534"},
        BadDocument{"IntegerWithoutWidth", TAB(R"({"qsid": 7, "type": "integer", "title": "x", "min": 0, "max": 9})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has no \"width\""},
        BadDocument{"WidthOfFive",
                    TAB(R"({"qsid": 7, "type": "integer", "title": "x", "min": 0, "max": 9, "width": 5})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has a \"width\" that is not an integer from 1 "
                    "to 4"},
        BadDocument{"MaxBeyondWidth",
                    TAB(R"({"qsid": 7, "type": "integer", "title": "x", "min": 0, "max": 256, "width": 1})"),
                    "invalid QMK settings definition: tab \"T\" field 0 has a \"max\" that is not an integer from 0 "
                    "to 255"},
        BadDocument{"BitOutsideDefaultWidth", TAB(R"({"qsid": 8, "type": "boolean", "title": "x", "bit": 8})"),
                    "invalid QMK settings definition: QMK setting 8 has bit 8 outside its 1 byte(s)"},
        // The first field's width rules, so a wider later field cannot
        // widen the value.
        BadDocument{"BitOutsideFirstFieldsWidth", TAB(R"({"qsid": 8, "type": "boolean", "title": "x", "bit": 0},
                           {"qsid": 8, "type": "boolean", "title": "y", "bit": 12, "width": 2})"),
                    "invalid QMK settings definition: QMK setting 8 has bit 12 outside its 1 byte(s)"},
        BadDocument{"IntegerOnTwoRows",
                    TAB(R"({"qsid": 7, "type": "integer", "title": "x", "min": 0, "max": 9, "width": 1},
                           {"qsid": 7, "type": "integer", "title": "y", "min": 0, "max": 9, "width": 1})"),
                    "invalid QMK settings definition: QMK setting 7 is an integer carried by 2 fields"},
        BadDocument{"MixedTypes", TAB(R"({"qsid": 7, "type": "boolean", "title": "x", "bit": 0},
                           {"qsid": 7, "type": "integer", "title": "y", "min": 0, "max": 9, "width": 1})"),
                    "invalid QMK settings definition: QMK setting 7 mixes fields of different types"}),
    [](const testing::TestParamInfo<BadDocument>& info) { return info.param.name; });

#undef TAB

// EXPECT_THROW accepts only Error here, so an exception of the JSON library that got through
// unconverted would fail the test.
TEST(QmkSettingsDefinitionTest, TextThatIsNotJsonIsRefused)
{
    EXPECT_THROW(definition_of("{\"tabs\": ["), Error);
    EXPECT_THROW(definition_of(""), Error);
}

// --- the process-wide definition ---------------------------------------------

// Puts the built-in definition back whatever a test installed.
struct RestoreBuiltIn {
    // Being a destructor, this also runs when an ASSERT returns early from the test, so the
    // replaced definition does not leak into tests that run later in the same process.
    ~RestoreBuiltIn() { QmkSettingsDefinition::initialize(core_resource_path(QStringLiteral("qmk_settings.json"))); }
};

TEST(QmkSettingsDefinitionTest, InitializeReplacesTheDefinitionAndAMissingFileKeepsIt)
{
    // Created before anything is installed, so each way out of the test restores the built-in
    // definition.
    const RestoreBuiltIn restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("qmk_settings.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"tabs": [{"name": "T", "fields": [{"qsid": 300, "type": "boolean", "title": "x", "bit": 0}]}]})");
    // Closing flushes the buffered text to disk; initialize opens the file by its path and might
    // otherwise read it incomplete.
    file.close();

    QmkSettingsDefinition::initialize(path);
    EXPECT_TRUE(QmkSettingsDefinition::current()->is_qsid_supported(300));
    // Id 7 belongs to the built-in definition, so its absence shows that the new document replaces
    // the old one and is not merged into it.
    EXPECT_FALSE(QmkSettingsDefinition::current()->is_qsid_supported(7));

    try {
        QmkSettingsDefinition::initialize(dir.filePath(QStringLiteral("missing.json")));
        FAIL() << "a missing definition was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cannot read %1: No such file or directory")
                                   .arg(dir.filePath(QStringLiteral("missing.json"))));
    }
    // The failed call must leave the earlier definition in place, so 300 from the temporary file
    // is still known.
    EXPECT_TRUE(QmkSettingsDefinition::current()->is_qsid_supported(300));
}

} // namespace
} // namespace kelo
