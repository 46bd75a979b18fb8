/*
 * Checks how the udev rule file is put together and how it is installed. The text is built from an
 * existing copy, or the built-in rules when there is none, plus a line for each pair of ids that
 * the serial markers do not cover. Installing then stages that text in a file and hands one shell
 * script to the run function of UdevSystem. The UdevInstall fixture swaps the rule folders, the
 * privilege flag and that run function for its own, so the tests change nothing on the machine and
 * need no root.
 */
#include "core/devices/udev_rules.h"

#include "core/devices/kelo_device.h"
#include "support/error_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

// The stars let the marker sit anywhere in the serial number, as in "x kelo:f64c2b3c" below. These
// constants hold no line end; the tests add it where a whole line is meant.
const QString MARKER_LINE = QStringLiteral(
    R"(KERNEL=="hidraw*", SUBSYSTEM=="hidraw", ATTRS{serial}=="*kelo:f64c2b3c*", MODE="0660", TAG+="uaccess")");
const QString BOOTLOADER_LINE = QStringLiteral(
    R"(KERNEL=="hidraw*", SUBSYSTEM=="hidraw", ATTRS{serial}=="*kebl:d4f8159c*", MODE="0660", TAG+="uaccess")");
const QString VIA_LINE = QStringLiteral(
    R"(KERNEL=="hidraw*", SUBSYSTEM=="hidraw", ATTRS{idVendor}=="feed", ATTRS{idProduct}=="6060", MODE="0660", TAG+="uaccess")");

// The serial number decides whether the marker rules already cover the device. The path is the
// same for all, as the expected rules depend on ids and serial numbers alone.
std::shared_ptr<KeloDevice> keyboard(uint16_t vid, uint16_t pid, const char* serial, bool via = true)
{
    HidDescriptor desc;
    desc.path = "/dev/hidraw3";
    desc.vendor_id = vid;
    desc.product_id = pid;
    desc.serial_number = QString::fromLatin1(serial);
    return std::make_shared<KeloKeyboard>(desc, false, via);
}

// An unreadable file gives "<missing>" and not an empty string, so it can't pass for an empty file
// in a comparison.
QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

TEST(UdevRules, TheProgramCarriesThePackagedRuleFile)
{
    // The text inside the program and the file in the source tree must stay equal; changing one
    // without the other fails here.
    EXPECT_EQ(kelo_udev_rules(), read(QStringLiteral(KELO_SOURCE_DIR "/resources/udev/60-kelo.rules")));
    EXPECT_TRUE(kelo_udev_rules().contains(MARKER_LINE + "\n"));
    EXPECT_TRUE(kelo_udev_rules().contains(BOOTLOADER_LINE + "\n"));
}

TEST(UdevRules, ALineNamesTheIdsInLowerCaseHexadecimal)
{
    // The rule compares attributes as text, so case and width matter: 0x00AB has to become "00ab",
    // not "ab" or "00AB".
    EXPECT_EQ(udev_rule_line(0xFEED, 0x6060), VIA_LINE);
    EXPECT_EQ(
        udev_rule_line(0x0001, 0x00AB),
        R"(KERNEL=="hidraw*", SUBSYSTEM=="hidraw", ATTRS{idVendor}=="0001", ATTRS{idProduct}=="00ab", MODE="0660", TAG+="uaccess")");
}

TEST(UdevRules, TheFileGetsWhatItLacksAndKeepsWhatItHas)
{
    const QString kelo = kelo_udev_rules();
    // The first and last lines are the user's own and have to survive every merge.
    const QString own_copy = QStringLiteral("# my copy\n") + MARKER_LINE + "\n" + BOOTLOADER_LINE + "\n" +
                             QStringLiteral("SUBSYSTEM==\"usb\", MODE=\"0666\"\n");
    struct Case {
        const char* name;
        QString existing;
        std::vector<std::shared_ptr<KeloDevice>> devices;
        QString expected;
    };
    // An empty existing text starts from the built-in rules, any other text from itself. "# empty"
    // has no line end, so one is put in before the marker lines; otherwise the first rule would
    // become part of the comment. When nothing is missing the text comes back unchanged, even
    // without a final line end, as in the row whose line is already there. Two keyboards with the
    // same ids share one line.
    const std::vector<Case> cases = {
        {"nothing attached", QString(), {}, kelo},
        {"a marked keyboard needs no line of its own", QString(), {keyboard(0xFEED, 0x6060, "x kelo:f64c2b3c")}, kelo},
        {"a marked bootloader neither", QString(), {keyboard(0x1209, 0xBEEF, "kebl:d4f8159c", false)}, kelo},
        {"a VIA keyboard gets its line", QString(), {keyboard(0xFEED, 0x6060, "plain")}, kelo + VIA_LINE + "\n"},
        {"one line for the same ids twice",
         QString(),
         {keyboard(0xFEED, 0x6060, "a"), keyboard(0xFEED, 0x6060, "b")},
         kelo + VIA_LINE + "\n"},
        {"an installed copy keeps its own lines",
         own_copy,
         {keyboard(0xFEED, 0x6060, "plain")},
         own_copy + VIA_LINE + "\n"},
        {"a line already there is not added again",
         own_copy + VIA_LINE,
         {keyboard(0xFEED, 0x6060, "plain")},
         own_copy + VIA_LINE},
        {"a copy without the marker lines gets them",
         QStringLiteral("# empty"),
         {},
         QStringLiteral("# empty\n") + MARKER_LINE + "\n" + BOOTLOADER_LINE + "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(udev_rules_for(c.existing, c.devices), c.expected) << c.name;
}

// Records the commands instead of running them; what the staged file holds
// is read while the command "runs", as the real one would read it.
class UdevInstall : public testing::Test {
protected:
    // Both folders lie in the temporary directory and don't exist until a test creates them. The
    // returned run function holds this, so it must not be used after the fixture is gone.
    UdevSystem system(bool privileged, int exit_code)
    {
        UdevSystem s;
        s.rule_dirs = QStringList{dir_.filePath("etc"), dir_.filePath("lib")};
        s.install_dir = dir_.filePath("etc");
        s.privileged = privileged;
        s.run = [this, exit_code](const QString& program, const QStringList& args) {
            calls_.push_back(QStringList{program} + args);
            // The last two arguments are the source and the target of the install command, so the
            // one before the last is the staged file. A call with fewer than two arguments would
            // break this index.
            staged_ = read(args.at(args.size() - 2));
            return exit_code;
        };
        return s;
    }

    QTemporaryDir dir_;
    std::vector<QStringList> calls_;
    QString staged_;
};

TEST_F(UdevInstall, OnePrivilegedScriptInstallsReloadsAndTriggers)
{
    // The paths reach the script as $1 and $2 and are quoted there, so spaces or quotes in a path
    // are not read as shell syntax. The "sh" after the script fills $0; without it the staged file
    // would land there and the paths would shift by one. Each && stops the chain, so udev reloads
    // only after a successful copy, and the trigger applies the new rules to devices already
    // plugged in.
    const QString script = QStringLiteral(
        "install -m 644 \"$1\" \"$2\" && udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw");
    const QString target = dir_.filePath("etc/60-kelo.rules");
    // The two runs differ only in the leading pkexec, which a process that is already privileged
    // doesn't need.
    for (const bool privileged : {false, true}) {
        calls_.clear();
        ScopedUdevSystem installed(system(privileged, 0));

        EXPECT_EQ(install_udev_rules(QStringLiteral("rule lines\n")), target);

        // One call for all three steps means the user is asked for permission at most once.
        ASSERT_EQ(calls_.size(), 1u);
        const QStringList& call = calls_[0];
        const QStringList expected_head = privileged ? QStringList{"/bin/sh", "-c", script, "sh"}
                                                     : QStringList{"pkexec", "/bin/sh", "-c", script, "sh"};
        // Only the head and the last argument are compared, because the staged file's path between
        // them is not known here; its content is checked instead.
        EXPECT_EQ(call.mid(0, expected_head.size()), expected_head);
        EXPECT_EQ(call.last(), target);
        EXPECT_EQ(staged_, QStringLiteral("rule lines\n"));
    }
}

TEST_F(UdevInstall, AFailureSaysWhichStepFailed)
{
    struct Case {
        bool privileged;
        int code;
        QString message;
    };
    const QString target = dir_.filePath("etc/60-kelo.rules");
    // Here -2 stands for a program that could not be started. pkexec itself exits with 126 or 127
    // when permission is not obtained, so these codes get their own message. Without pkexec, 126
    // is an ordinary failure of the script and is reported with its number.
    const std::vector<Case> cases = {
        {false, -2, "pkexec could not be run (is it installed?)"},
        {false, 126, "the rule was not installed: permission was not given"},
        {false, 127, "the rule was not installed: permission was not given"},
        {false, 1, "installing " + target + " and applying it failed (exit code 1)"},
        {true, -2, "/bin/sh could not be run"},
        {true, 126, "installing " + target + " and applying it failed (exit code 126)"},
    };
    for (const Case& c : cases) {
        ScopedUdevSystem installed(system(c.privileged, c.code));
        EXPECT_EQ(test::error_of([] { install_udev_rules(QStringLiteral("x\n")); }), c.message.toStdString())
            << c.privileged << " " << c.code;
    }
}

TEST_F(UdevInstall, TheInstalledRuleIsFoundInUdevsOrderAndItsCopyIsKept)
{
    ScopedUdevSystem installed(system(true, 0));
    // Neither rule folder exists yet, and that counts as no rule, not as an error.
    EXPECT_EQ(installed_udev_rules(), std::nullopt);

    ASSERT_TRUE(QDir().mkpath(dir_.filePath("lib")));
    // Opening for writing creates the file, and it stays empty: being there is enough to be found.
    QFile packaged(dir_.filePath("lib/60-kelo.rules"));
    ASSERT_TRUE(packaged.open(QIODevice::WriteOnly));
    packaged.close();
    EXPECT_EQ(installed_udev_rules(), dir_.filePath("lib/60-kelo.rules"));
    // Only the copy where Kelo installs is the base of what it installs.
    EXPECT_EQ(udev_rules_to_install({}), kelo_udev_rules());

    ASSERT_TRUE(QDir().mkpath(dir_.filePath("etc")));
    // The etc folder comes first in rule_dirs, so from here on this copy hides the one in lib.
    QFile own(dir_.filePath("etc/60-kelo.rules"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(QString(MARKER_LINE + "\n" + BOOTLOADER_LINE + "\n# mine\n").toUtf8());
    own.close();
    EXPECT_EQ(installed_udev_rules(), dir_.filePath("etc/60-kelo.rules"));
    // The copy's own "# mine" line is kept, and the missing line for the keyboard goes after it.
    EXPECT_EQ(udev_rules_to_install({keyboard(0xFEED, 0x6060, "plain")}),
              MARKER_LINE + "\n" + BOOTLOADER_LINE + "\n# mine\n" + VIA_LINE + "\n");
}

} // namespace
} // namespace kelo
