#pragma once

#include "core/util/error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kelo {

// A firmware package ("kfw"): a 64-byte header and the image.
//
//   offset  length  field
//        0       8  signature "KELOFW00" or "KELOFW01" (handled alike)
//        8       8  identifier of the device the image is for (wire order)
//       16       8  build time, seconds since 1970 UTC, little-endian
//       24       8  reserved
//       32      32  SHA-256 digest of the image
//       64    rest  the image
inline constexpr qint64 FIRMWARE_PACKAGE_MAX_BYTES = 10485760;
inline constexpr int FIRMWARE_HEADER_LEN = 64;
inline constexpr int FIRMWARE_UID_LEN = 8;
// The image travels in blocks of one bootloader frame; their number in a
// 16-bit field.
inline constexpr int FIRMWARE_BLOCK_LEN = 64;
inline constexpr int FIRMWARE_MAX_BLOCKS = 65535;
inline constexpr char FIRMWARE_SIGNATURE_V0[] = "KELOFW00";
inline constexpr char FIRMWARE_SIGNATURE_V1[] = "KELOFW01";

// A package that cannot be flashed. The message is the line the flasher
// logs, "Error: ..." included.
class FirmwareError : public Error {
public:
    using Error::Error;
};

struct FirmwarePackage {
    QByteArray signature;
    // The identifier the device reports, byte for byte.
    QByteArray uid;
    uint64_t build_time = 0;
    QByteArray digest;
    QByteArray image;
};

// Throws FirmwareError "Error: Firmware is too large. Check you've selected
// the correct file" for more than FIRMWARE_PACKAGE_MAX_BYTES.
void check_firmware_size(qint64 size);

// The whole package file. A file over the limit is refused by its size
// before it is read; a file that cannot be read throws FirmwareError with
// the reason.
QByteArray read_firmware_package(const QString& path);

// The header fields and the image. Throws FirmwareError for a package
// shorter than its header or with another signature ("Error: Invalid
// signature"). Does not look at the image.
FirmwarePackage parse_firmware_header(const QByteArray& package);

// Throws FirmwareError when the image cannot be flashed: its digest differs
// from the header's ("Error: Firmware failed integrity check..."), it is
// empty, or it needs more than FIRMWARE_MAX_BLOCKS blocks.
void check_firmware_image(const FirmwarePackage& package);

// Every check of a package, in the order the transfer makes them: size,
// header, signature, digest, image size. Nothing is sent by any of them.
FirmwarePackage check_firmware_package(const QByteArray& package);

QByteArray firmware_digest(const QByteArray& image);
// The image zero-filled to a whole number of blocks.
QByteArray padded_firmware_image(const QByteArray& image);
// Blocks of FIRMWARE_BLOCK_LEN the image fills, the last one counted whole.
qint64 firmware_block_count(const QByteArray& image);
// "2024-03-01 12:00:05": the build time as UTC date and time.
QString firmware_build_time_text(uint64_t build_time);
// Lower-case hexadecimal digits.
QString hex_bytes(const QByteArray& bytes);

// A package for `image`, built for the device whose identifier is `uid`
// (8 bytes). Checks nothing: tests make broken packages with it.
QByteArray make_firmware_package(const QByteArray& uid, uint64_t build_time, const QByteArray& image,
                                 const char* signature = FIRMWARE_SIGNATURE_V0);

} // namespace kelo
