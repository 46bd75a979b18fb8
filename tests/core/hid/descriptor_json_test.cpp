/*
 * Covers the JSON form of a HidDescriptor, written by hid_descriptor_to_json and read back by
 * parse_hid_descriptor_json. A filled descriptor must survive the trip both ways, and malformed
 * input must raise an Error whose message says what is wrong.
 */
#include "core/hid/descriptor_json.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

TEST(DescriptorJsonTest, RoundTripsEveryMember)
{
    HidDescriptor desc;
    desc.path = "/tmp/vhid/kb";
    desc.vendor_id = 0xFEED;
    desc.product_id = 0x0001;
    desc.serial_number = QStringLiteral("kelo:f64c2b3c");
    // The Ä would come back damaged if writer and reader disagreed about the text encoding.
    desc.manufacturer_string = QStringLiteral("Acme Ä");
    desc.product_string = QStringLiteral("Pad");
    desc.usage_page = 0xFF60;
    desc.usage = 0x61;

    const HidDescriptor back = parse_hid_descriptor_json(hid_descriptor_to_json(desc));

    EXPECT_EQ(back.path, desc.path);
    EXPECT_EQ(back.vendor_id, desc.vendor_id);
    EXPECT_EQ(back.product_id, desc.product_id);
    EXPECT_EQ(back.serial_number, desc.serial_number);
    EXPECT_EQ(back.manufacturer_string, desc.manufacturer_string);
    EXPECT_EQ(back.product_string, desc.product_string);
    EXPECT_EQ(back.usage_page, desc.usage_page);
    EXPECT_EQ(back.usage, desc.usage);
}

TEST(DescriptorJsonTest, TextMembersMayBeAbsentOrNull)
{
    // serial_number is null and product_string is absent; both end up as empty strings.
    const HidDescriptor desc = parse_hid_descriptor_json(
        R"({"path":"p","vendor_id":1,"product_id":2,"usage_page":3,"usage":4,"serial_number":null})");
    EXPECT_EQ(desc.path, "p");
    EXPECT_TRUE(desc.serial_number.isEmpty());
    EXPECT_TRUE(desc.product_string.isEmpty());
}

struct BadCase {
    const char* json;
    const char* message;
};

class DescriptorJsonErrorTest : public testing::TestWithParam<BadCase> {};

TEST_P(DescriptorJsonErrorTest, NamesTheProblem)
{
    try {
        parse_hid_descriptor_json(GetParam().json);
        FAIL() << "accepted " << GetParam().json;
    } catch (const Error& e) {
        // A prefix is enough, so a table entry may stop early: the product_id case leaves out the
        // range that the vendor_id case spells out.
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(GetParam().message))) << e.message().toStdString();
    }
}

// 65536 is one more than 16 bits hold and would turn into 0 if it were cut down. The quoted "2"
// shows that text is not converted to a number, and the 7 that an optional member must still have
// the right type when present.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorJsonErrorTest,
    testing::Values(BadCase{"{\"path\":", "not valid JSON"}, BadCase{"[1,2]", "not a JSON object"},
                    BadCase{R"({"vendor_id":1,"product_id":2,"usage_page":3,"usage":4})",
                            "member \"path\" must be a non-empty string"},
                    BadCase{R"({"path":"p","product_id":2,"usage_page":3,"usage":4})", "missing member \"vendor_id\""},
                    BadCase{R"({"path":"p","vendor_id":65536,"product_id":2,"usage_page":3,"usage":4})",
                            "member \"vendor_id\" must be an integer from 0 to 65535"},
                    BadCase{R"({"path":"p","vendor_id":1,"product_id":"2","usage_page":3,"usage":4})",
                            "member \"product_id\" must be an integer"},
                    BadCase{R"({"path":"p","vendor_id":1,"product_id":2,"usage_page":3,"usage":4,"product_string":7})",
                            "member \"product_string\" must be a string"}));

} // namespace
} // namespace kelo
