// kelo-cli package: builds a firmware package from an image, for makers
// (and for the tests' fixtures).

#include "cli/command.h"
#include "core/firmware/firmware_package.h"
#include "core/protocol/keyboard_id.h"
#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/private_file.h"

#include <QDateTime>
#include <QSaveFile>

namespace kelo::cli {

namespace {

// Checks the arguments, then builds and checks the whole package in memory. The output is opened
// for writing only as the last step, so an error before that does not replace an existing file.
int run_package(const CommandArguments& args, QTextStream& out, QTextStream& err)
{
    const QString id = args.value("id").value_or(QString());
    const QString image_path = args.value("image").value_or(QString());
    const QString output = args.value("o").value_or(QString());
    const QString build_time_text = args.value("build-time").value_or(QString());
    const QString signature = args.value("signature").value_or(QString());
    if (!args.positional().isEmpty() || id.isEmpty() || image_path.isEmpty() || output.isEmpty()) {
        err << usage_line("package") << '\n';
        return 2;
    }
    // Missing options give the usage line and status 2; an ID that is present but does not parse
    // throws, so that the message can say what is expected.
    const std::optional<uint64_t> number = parse_keyboard_id(id);
    if (!number)
        throw Error(QStringLiteral("--id: give the keyboard's ID as \"kelo-cli info\" shows it (\"Kelo keyboard ID: "
                                   "...\"), up to 16 hexadecimal digits, not %1")
                        .arg(id));
    const QByteArray uid = keyboard_id_wire(*number);
    // The clock is only the default, and it makes two builds of one image carry different times;
    // --build-time fixes the value.
    uint64_t build_time = static_cast<uint64_t>(QDateTime::currentSecsSinceEpoch());
    if (!build_time_text.isEmpty()) {
        bool ok = false;
        build_time = build_time_text.toULongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("--build-time: give seconds since 1970 UTC, not %1").arg(build_time_text));
    }
    const QString sig = signature.isEmpty() ? QString::fromLatin1(FIRMWARE_SIGNATURE_V0) : signature;
    if (sig != QLatin1String(FIRMWARE_SIGNATURE_V0) && sig != QLatin1String(FIRMWARE_SIGNATURE_V1))
        throw Error(QStringLiteral("--signature: %1 or %2, not %3")
                        .arg(QLatin1String(FIRMWARE_SIGNATURE_V0), QLatin1String(FIRMWARE_SIGNATURE_V1), sig));

    // Done before the image is read, so an unsuitable target is reported before any of the work.
    check_regular_file_target(output);
    const QByteArray image = read_input_file(image_path, FIRMWARE_PACKAGE_MAX_BYTES, "a firmware image");
    const QByteArray package = make_firmware_package(uid, build_time, image, qPrintable(sig));
    // A package the flasher would refuse is not made.
    try {
        // The error is caught only to be worded for this command. "Error: " is seven characters
        // long, so mid(7) drops it, and "Error: too short" for a.bin becomes "a.bin: too short".
        check_firmware_package(package);
    } catch (const FirmwareError& e) {
        QString reason = e.message();
        if (reason.startsWith(QLatin1String("Error: ")))
            reason = reason.mid(7);
        throw Error(QStringLiteral("%1: %2").arg(image_path, reason));
    }
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure part-way
    // leaves an earlier file as it was. A short write counts as a failure, and the order of the
    // tests then keeps commit() from being reached.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
        throw Error(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    // The size, block count and digest describe the image alone, not the finished package, so the
    // SHA-256 can be compared with that of the image file.
    out << "wrote " << output << ": " << image.size() << " bytes of image in " << firmware_block_count(image)
        << " blocks, for ID " << keyboard_id_text(*number) << ", built " << firmware_build_time_text(build_time)
        << " (UTC), SHA-256 " << hex_bytes(firmware_digest(image)) << '\n';
    return 0;
}

} // namespace

KELO_CLI_COMMAND(
    package, "package", "--id HEX --image FILE -o OUT.kfw [--build-time SECONDS] [--signature KELOFW0N]",
    "builds a firmware package (.kfw) for the keyboard whose ID is HEX, as \"info\" shows it",
    (CommandOptions{
        {"id", "HEX"}, {"image", "FILE"}, {"o", "OUT.kfw"}, {"build-time", "SECONDS"}, {"signature", "KELOFW0N"}}),
    run_package);

} // namespace kelo::cli
