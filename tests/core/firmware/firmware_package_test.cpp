/*
 * Checks the firmware package on its way from a file to the blocks the bootloader takes: the size
 * limit, the header fields, the signature, the digest, the block count and the padding. The
 * packages come from make_firmware_package, which puts a 64-byte header in front of an image, and
 * the tests then vary, damage or stretch them. Refusals arrive as FirmwareError, and message_of
 * turns them into text so that the wording shown to the user is compared too.
 */
#include "core/firmware/firmware_package.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

const QByteArray UID = QByteArray::fromHex("0102030405060708");

// Gives a fixed text when nothing is thrown, so accepted and refused input can be compared in the
// same way. Any other exception type passes through and fails the test.
QString message_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FirmwareError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

const char* const TOO_LARGE = "Error: Firmware is too large. Check you've selected the correct file";

TEST(FirmwarePackageSize, TheLimitIsTenMebibytesExactly)
{
    // The limit is 10 * 1024 * 1024 = 10485760 bytes and is itself allowed; one byte more is
    // refused.
    EXPECT_EQ(message_of([] { check_firmware_size(10485760); }), "(no error)");
    EXPECT_EQ(message_of([] { check_firmware_size(10485761); }), TOO_LARGE);
}

TEST(FirmwarePackageSize, AFileOverTheLimitIsRefusedByItsSizeAndOneAtTheLimitIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Resizing gives a file of the wanted length without writing its content, and naming it by its
    // size keeps the two files apart. EXPECT is used since ASSERT would return without a value,
    // which a lambda returning a QString can't do.
    const auto file_of = [&](qint64 size) {
        const QString path = dir.filePath(QString::number(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    };
    // This file holds no valid signature and is still read: reading checks the size only and
    // leaves the content to check_firmware_package.
    EXPECT_EQ(read_firmware_package(file_of(10485760)).size(), 10485760);
    EXPECT_EQ(message_of([&] { read_firmware_package(file_of(10485761)); }), TOO_LARGE);
    EXPECT_TRUE(
        message_of([&] { read_firmware_package(dir.filePath("missing.kfw")); }).startsWith("Error: cannot read"));
}

TEST(FirmwarePackageHeader, ReadsEveryField)
{
    const QByteArray image("firmware image bytes");
    // Builder and parser are checked against each other here, so their layouts have to change
    // together.
    const FirmwarePackage package = parse_firmware_header(make_firmware_package(UID, 1709294405, image));
    EXPECT_EQ(package.signature, "KELOFW00");
    EXPECT_EQ(package.uid, UID);
    EXPECT_EQ(package.build_time, 1709294405u);
    EXPECT_EQ(package.digest, firmware_digest(image));
    EXPECT_EQ(package.image, image);
    EXPECT_EQ(firmware_build_time_text(package.build_time), "2024-03-01 12:00:05");
    // The text is in UTC; local time would make this depend on the machine's time zone.
    EXPECT_EQ(firmware_build_time_text(0), "1970-01-01 00:00:00");
}

struct SignatureCase {
    const char* signature;
    bool accepted;
};

class FirmwarePackageSignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(FirmwarePackageSignature, OnlyTheTwoKnownSignaturesAreAccepted)
{
    // Everything but the signature is valid, so the signature alone decides the result.
    const QByteArray package = make_firmware_package(UID, 0, QByteArray(100, 'x'), GetParam().signature);
    EXPECT_EQ(message_of([&] { check_firmware_package(package); }),
              GetParam().accepted ? "(no error)" : "Error: Invalid signature");
}

// The match is exact: lower case, a missing last digit and the next number up are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwarePackageSignature,
                         testing::Values(SignatureCase{"KELOFW00", true}, SignatureCase{"KELOFW01", true},
                                         SignatureCase{"KELOFW02", false}, SignatureCase{"kelofw00", false},
                                         SignatureCase{"KELOFW0", false}, SignatureCase{"XXXXXXXX", false}));

TEST(FirmwarePackageHeader, APackageShorterThanItsHeaderIsRefusedWithItsLength)
{
    for (int length : {0, 8, 63}) {
        // Cuts or fills the signature to the wanted length: 0 gives no bytes, 8 the bare
        // signature, 63 the signature and 55 zero bytes, one short of a full header. The length
        // has to be checked before any field is read, as those fields would lie past the end.
        const QByteArray bytes = QByteArray("KELOFW00").leftJustified(length, '\0', true);
        EXPECT_EQ(message_of([&] { check_firmware_package(bytes); }),
                  QStringLiteral("Error: Firmware package is %1 bytes long, shorter than its 64-byte header. Check "
                                 "you've selected the correct file")
                      .arg(length))
            << length;
    }
}

TEST(FirmwarePackageImage, ADigestMismatchNamesBothDigests)
{
    // The header takes bytes 0 to 63, so byte 70 is the seventh byte of the image. The digest
    // stored in the header still belongs to the unchanged image.
    QByteArray package = make_firmware_package(UID, 0, QByteArray(100, 'x'));
    package[70] = 'y';
    const QString expected = firmware_digest(QByteArray(100, 'x')).toHex();
    const QString got = firmware_digest(package.mid(64)).toHex();
    EXPECT_EQ(message_of([&] { check_firmware_package(package); }),
              QStringLiteral("Error: Firmware failed integrity check\n\texpected=%1\n\tgot=%2").arg(expected, got));
}

TEST(FirmwarePackageImage, AnEmptyImageIsRefused)
{
    // An empty image has a matching digest, so the integrity check would let it pass; it takes a
    // check of its own.
    EXPECT_EQ(message_of([] { check_firmware_package(make_firmware_package(UID, 0, {})); }),
              "Error: Firmware package holds no image. Check you've selected the correct file");
}

TEST(FirmwarePackageImage, AtMost65535BlocksAreAccepted)
{
    // 65535 * 64 is 4194240 bytes, well below the file size limit, so the block count is the
    // tighter bound. One byte more starts block 65536.
    EXPECT_EQ(message_of([] { check_firmware_package(make_firmware_package(UID, 0, QByteArray(65535 * 64, 'a'))); }),
              "(no error)");
    EXPECT_EQ(
        message_of([] { check_firmware_package(make_firmware_package(UID, 0, QByteArray(65535 * 64 + 1, 'a'))); }),
        "Error: Firmware image needs 65536 blocks of 64 bytes, more than the 65535 the bootloader can take. Check "
        "you've selected the correct file");
}

TEST(FirmwarePackageImage, PaddingFillsTheLastBlockWithZeroBytes)
{
    struct Case {
        int length;
        qint64 blocks;
    };
    // The count rounds up: 64 bytes fill one block exactly and add no empty one, 65 need two, and
    // 130 need three, or 192 bytes with 62 zeros at the end.
    for (const Case c : {Case{1, 1}, Case{63, 1}, Case{64, 1}, Case{65, 2}, Case{130, 3}}) {
        const QByteArray image(c.length, 'z');
        const QByteArray padded = padded_firmware_image(image);
        EXPECT_EQ(firmware_block_count(image), c.blocks) << c.length;
        EXPECT_EQ(padded.size(), c.blocks * 64) << c.length;
        EXPECT_EQ(padded.left(c.length), image);
        EXPECT_EQ(padded.mid(c.length), QByteArray(padded.size() - c.length, '\0'));
    }
}

} // namespace
} // namespace kelo
