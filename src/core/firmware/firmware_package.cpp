/*
 * Reads, checks, takes apart and builds firmware packages, without touching any device. A file's
 * bytes pass the size limit, then the header is split into fields, then the image is held against
 * its digest and the block limit; each check throws FirmwareError at the first fault.
 * check_firmware_package runs them all in one go, while the transfer calls the header and image
 * checks separately. make_firmware_package writes the same layout in the other direction.
 */
#include "core/firmware/firmware_package.h"

#include "core/util/input_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace kelo {

namespace {

const char* const TOO_LARGE = "Error: Firmware is too large. Check you've selected the correct file";

// Starts at the highest byte and shifts down to the lowest: 01 02 followed by six zeros gives
// 0x0201, or 513. The cast stops a byte above 0x7F from being sign-extended over the others. The
// caller must have made sure that eight bytes are there.
uint64_t u64_le(const QByteArray& data, int offset)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(data[offset + i]);
    return value;
}

} // namespace

void check_firmware_size(qint64 size)
{
    if (size > FIRMWARE_PACKAGE_MAX_BYTES)
        throw FirmwareError(TOO_LARGE);
}

QByteArray read_firmware_package(const QString& path)
{
    const QFileInfo info(path);
    // A regular file says its size: one too large is refused unread.
    if (info.isFile())
        check_firmware_size(info.size());
    QByteArray package;
    // Too large a file is told from other read errors only by the words "it is larger than" in the
    // reader's message, so the match must follow any change of that wording.
    try {
        package = read_input_file(path, FIRMWARE_PACKAGE_MAX_BYTES, "a firmware package");
    } catch (const Error& e) {
        // Only a file that grew since, or a device, gets here when too large.
        if (e.message().contains(QLatin1String("it is larger than")))
            throw FirmwareError(TOO_LARGE);
        throw FirmwareError(QStringLiteral("Error: %1").arg(e.message()));
    }
    check_firmware_size(package.size());
    return package;
}

FirmwarePackage parse_firmware_header(const QByteArray& package)
{
    // Makes the fixed offsets below valid. A package of exactly 64 bytes passes with an empty
    // image, which check_firmware_image then refuses.
    if (package.size() < FIRMWARE_HEADER_LEN)
        throw FirmwareError(QStringLiteral("Error: Firmware package is %1 bytes long, shorter than its %2-byte "
                                           "header. Check you've selected the correct file")
                                .arg(package.size())
                                .arg(FIRMWARE_HEADER_LEN));
    FirmwarePackage out;
    out.signature = package.left(8);
    if (out.signature != FIRMWARE_SIGNATURE_V0 && out.signature != FIRMWARE_SIGNATURE_V1)
        throw FirmwareError("Error: Invalid signature");
    out.uid = package.mid(8, FIRMWARE_UID_LEN);
    out.build_time = u64_le(package, 16);
    out.digest = package.mid(32, 32);
    out.image = package.mid(FIRMWARE_HEADER_LEN);
    return out;
}

void check_firmware_image(const FirmwarePackage& package)
{
    // The digest covers the image as it stands in the package, so it has to be checked before
    // padded_firmware_image adds zeros.
    const QByteArray digest = firmware_digest(package.image);
    if (digest != package.digest)
        throw FirmwareError(QStringLiteral("Error: Firmware failed integrity check\n\texpected=%1\n\tgot=%2")
                                .arg(hex_bytes(package.digest), hex_bytes(digest)));
    // A bootloader told to take no block would be left without firmware.
    if (package.image.isEmpty())
        throw FirmwareError("Error: Firmware package holds no image. Check you've selected the correct file");
    const qint64 blocks = firmware_block_count(package.image);
    // 65535 blocks are 4194240 bytes, so an image can be refused here although its package is
    // below the file size limit.
    if (blocks > FIRMWARE_MAX_BLOCKS)
        throw FirmwareError(QStringLiteral("Error: Firmware image needs %1 blocks of %2 bytes, more than the %3 "
                                           "the bootloader can take. Check you've selected the correct file")
                                .arg(blocks)
                                .arg(FIRMWARE_BLOCK_LEN)
                                .arg(FIRMWARE_MAX_BLOCKS));
}

FirmwarePackage check_firmware_package(const QByteArray& package)
{
    check_firmware_size(package.size());
    FirmwarePackage out = parse_firmware_header(package);
    check_firmware_image(out);
    return out;
}

QByteArray firmware_digest(const QByteArray& image)
{
    return QCryptographicHash::hash(image, QCryptographicHash::Sha256);
}

qint64 firmware_block_count(const QByteArray& image)
{
    // Rounds up: 100 bytes give 163 / 64 = 2 blocks, 128 bytes also give 2, and an empty image
    // gives 0.
    return (qint64{image.size()} + FIRMWARE_BLOCK_LEN - 1) / FIRMWARE_BLOCK_LEN;
}

QByteArray padded_firmware_image(const QByteArray& image)
{
    QByteArray out = image;
    // 100 bytes get 28 zeros; an image that already fills its blocks gets none.
    out.append(static_cast<int>(firmware_block_count(image) * FIRMWARE_BLOCK_LEN - image.size()), '\0');
    return out;
}

QString firmware_build_time_text(uint64_t build_time)
{
    // Beyond the year 9999 the text would no longer have its shape; such a
    // time is shown as the latest one that has.
    constexpr uint64_t LAST = 253402300799ULL; // 9999-12-31 23:59:59
    // The minimum is taken while the value is unsigned; cast first, a huge build time could turn
    // negative and slip under the limit.
    const qint64 seconds = static_cast<qint64>(std::min(build_time, LAST));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString hex_bytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray make_firmware_package(const QByteArray& uid, uint64_t build_time, const QByteArray& image,
                                 const char* signature)
{
    QByteArray out(FIRMWARE_HEADER_LEN, '\0');
    // Each field is cut or zero-filled to its exact width, since replacing 8 bytes with another
    // number would shift every later field of the header.
    out.replace(0, 8, QByteArray(signature).leftJustified(8, '\0', true));
    out.replace(8, FIRMWARE_UID_LEN, uid.left(FIRMWARE_UID_LEN).leftJustified(FIRMWARE_UID_LEN, '\0'));
    // Lowest byte first, the order u64_le reads back.
    for (int i = 0; i < 8; ++i)
        out[16 + i] = static_cast<char>(build_time >> (8 * i));
    out.replace(32, 32, firmware_digest(image));
    return out + image;
}

} // namespace kelo
