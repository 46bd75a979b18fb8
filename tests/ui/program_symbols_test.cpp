#include "ui/program_symbols.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// A function of this program with a name the linker keeps.
[[gnu::noinline]] int program_symbols_test_marker(int value)
{
    return value * 3 + 1;
}

// The build id as readelf prints it for the running program.
QByteArray readelf_build_id()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-n"), QStringLiteral("/proc/%1/exe").arg(QCoreApplication::applicationPid())});
    if (!readelf.waitForFinished(30000))
        return {};
    const auto match = QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
                           .match(QString::fromUtf8(readelf.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

TEST(ProgramSymbols, NamesTheProgramsOwnFunctions)
{
    EXPECT_EQ(program_symbols_test_marker(2), 7);
    const QByteArray name = kelo::program_function_at(reinterpret_cast<const void*>(&program_symbols_test_marker));
    EXPECT_TRUE(name.contains("program_symbols_test_marker")) << name.toStdString();
    // Another library's function is not the program's.
    EXPECT_TRUE(kelo::program_function_at(reinterpret_cast<const void*>(&std::free)).isEmpty());
}

// What the error box prints for a frame whose name is known nowhere: the offset into the program and its build
// id, which the debug symbols of that build turn into a place.
TEST(ProgramSymbols, AnAddressInTheProgramHasItsOffsetAndBuildId)
{
    const QByteArray id = readelf_build_id();
    ASSERT_FALSE(id.isEmpty()) << "the program was linked without a build id";
    EXPECT_EQ(kelo::program_build_id(), id);

    const QByteArray text = kelo::program_address_text(reinterpret_cast<const void*>(&program_symbols_test_marker));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\+0x[0-9a-f]+ \\(build-id [0-9a-f]+\\)$"))
                    .match(QString::fromLatin1(text))
                    .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("(build-id " + id + ")")) << text.toStdString();
    EXPECT_TRUE(kelo::program_address_text(reinterpret_cast<const void*>(&std::free)).isEmpty());
}

} // namespace
