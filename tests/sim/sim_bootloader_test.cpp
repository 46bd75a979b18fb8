// The simulated bootloader: transfers, reboots, and what comes back.

#include "sim/sim_keyboard.h"
#include "support/qt_print.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

// Bootloader frames are 64 bytes, so with the report id a report has 65, against 33 for a keyboard
// report.
QByteArray report(const QByteArray& frame)
{
    return QByteArray(1, '\0') + frame.leftJustified(64, '\0');
}

// Commands start with "VC" and a command byte. Those used here are 0x01 to query the identifier,
// 0x02 to announce blocks, 0x03 to reboot and 0x04 for insecure mode.
QByteArray command(char byte, const QByteArray& arguments = {})
{
    return report(QByteArray("VC") + byte + arguments);
}

// Announces how many data frames follow, low byte first: 2 is sent as 02 00.
QByteArray start(int blocks)
{
    QByteArray count;
    count.append(static_cast<char>(blocks & 0xFF));
    count.append(static_cast<char>(blocks >> 8));
    return command('\x02', count);
}

// A data frame is 64 bytes of content with no header, so only the announced count tells it from a
// command.
QByteArray block(char fill)
{
    return report(QByteArray(64, fill));
}

// A keyboard (configured away from its defaults) that jumped to its
// bootloader; the bootloader it restarted into.
std::shared_ptr<SimKeyboard> bootloader_of_keyboard(bool blank, std::shared_ptr<SimKeyboard>* keyboard_out = nullptr)
{
    SimOptions options;
    options.definition = test::read_data("definition/small.json");
    options.unlocked = true;
    options.bootloader_after_reset = true;
    options.blank_after_flash = blank;
    auto keyboard = std::make_shared<SimKeyboard>(options);
    // Changed after construction, so that a keyboard returning with its memory kept can be told
    // from one that starts blank.
    keyboard->state().keymap[0] = 0x29;
    keyboard->state().macro_buffer[0] = 'm';
    // Command 0x0B makes the keyboard jump to its bootloader. This report helper pads to the
    // bootloader's 65 bytes, so the report is cut back to the 33 a keyboard accepts.
    keyboard->receive(report(QByteArray(1, '\x0B')).left(33));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_FALSE(keyboard->present());
    if (keyboard_out)
        *keyboard_out = keyboard;
    return keyboard->successor();
}

TEST(SimBootloader, TakesEveryFrameAsDataUntilTheAnnouncedBlocksHaveComeThenReboots)
{
    auto bootloader = bootloader_of_keyboard(false);
    ASSERT_TRUE(bootloader);
    EXPECT_EQ(bootloader->options().path, "/sim/keyboard-bootloader");
    EXPECT_EQ(bootloader->receive(command('\x01')), QByteArray::fromHex("a7b0e0fe0f0c1e5a").leftJustified(64, '\0'));

    EXPECT_FALSE(bootloader->receive(start(2)));
    bootloader->receive(block('a'));
    // A block that looks like the reboot command is data all the same.
    bootloader->receive(command('\x03'));
    EXPECT_TRUE(bootloader->present());
    // Both frames are in the image in order of arrival, 128 bytes in all; mid(1) takes off the
    // report id, which isn't stored.
    EXPECT_EQ(bootloader->state().flash_image, QByteArray(64, 'a') + command('\x03').mid(1));
    EXPECT_EQ(bootloader->successor(), nullptr);

    // The two announced blocks have come, so the same bytes now count as a command and the
    // bootloader leaves.
    bootloader->receive(command('\x03'));
    EXPECT_FALSE(bootloader->present());
    EXPECT_EQ(bootloader->state().unexpected_frames, 0);
}

TEST(SimBootloader, ARebootWithoutACompleteImageIsIgnored)
{
    auto bootloader = bootloader_of_keyboard(false);
    bootloader->receive(command('\x03'));
    EXPECT_TRUE(bootloader->present());
    bootloader->receive(block('x'));
    // Only the unannounced data block counts as unexpected; the early reboot before it is ignored
    // without being counted.
    EXPECT_EQ(bootloader->state().unexpected_frames, 1);
}

TEST(SimBootloader, TheKeyboardComesBackKeepingItsEepromOrBlankUnlockedOnlyAfterInsecureMode)
{
    // `blank` decides whether the new firmware starts with cleared memory, `insecure` whether
    // command 0x04 is sent before the reboot.
    struct Row {
        bool blank;
        bool insecure;
    };
    for (const Row row : {Row{false, false}, Row{false, true}, Row{true, false}, Row{true, true}}) {
        std::shared_ptr<SimKeyboard> before;
        auto bootloader = bootloader_of_keyboard(row.blank, &before);
        bootloader->receive(start(1));
        bootloader->receive(block('f'));
        // Has to come after the last announced block; between the announcement and the block it
        // would be stored as data.
        if (row.insecure)
            bootloader->receive(command('\x04'));
        bootloader->receive(command('\x03'));

        auto back = bootloader->successor();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->options().path, "/sim/keyboard");
        EXPECT_FALSE(back->options().bootloader);
        EXPECT_EQ(back->state().keyboard_id, before->state().keyboard_id);
        EXPECT_EQ(back->state().firmware_image, QByteArray(64, 'f'));
        // The keyboard was unlocked before it jumped, but that doesn't carry over: only insecure
        // mode brings it back unlocked.
        EXPECT_EQ(back->state().unlocked, row.insecure);
        // Comparing two truth values checks both directions: the key must survive when the memory
        // is kept and must be gone when it is blank.
        EXPECT_EQ(back->state().keymap[0] == 0x29, !row.blank);
        EXPECT_EQ(back->state().macro_buffer[0] == 'm', !row.blank);
    }
}

TEST(SimBootloader, ALostDataFrameLeavesAHoleTheNextFrameFills)
{
    auto bootloader = bootloader_of_keyboard(false);
    // Data frames count from 1, so block '2' is lost. One of the two announced blocks is still
    // due, and the reboot frame takes its place.
    bootloader->faults().drop_data_frame = 2;
    bootloader->receive(start(2));
    bootloader->receive(block('1'));
    bootloader->receive(block('2'));
    bootloader->receive(command('\x03'));
    EXPECT_TRUE(bootloader->present()) << "the reboot frame became the second block";
    EXPECT_EQ(bootloader->state().flash_image, QByteArray(64, '1') + command('\x03').mid(1));
}

TEST(SimBootloader, AVanishedBootloaderComesBackAtTheSamePathWithNothingReceived)
{
    auto bootloader = bootloader_of_keyboard(false);
    // The bootloader goes at the first of three announced blocks, so the transfer is left
    // incomplete.
    bootloader->faults().vanish_at_data_frame = 1;
    bootloader->receive(start(3));
    bootloader->receive(block('v'));
    EXPECT_FALSE(bootloader->present());

    auto again = bootloader->successor();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->options().path, bootloader->options().path);
    EXPECT_TRUE(again->state().flash_image.isEmpty());
    // The fault is cleared in the bootloader that returns; otherwise it would vanish again at its
    // first block and the retry below could never finish.
    EXPECT_EQ(again->options().faults.vanish_at_data_frame, 0);
    again->receive(start(1));
    again->receive(block('w'));
    again->receive(command('\x03'));
    ASSERT_TRUE(again->successor());
    EXPECT_EQ(again->successor()->state().keymap[0], 0x29) << "the keyboard it came from is still behind it";
}

TEST(SimBootloader, NeverComingBackLeavesNothingBehind)
{
    auto bootloader = bootloader_of_keyboard(false);
    // The reboot is still carried out and the bootloader goes away, but no device takes its place.
    bootloader->faults().never_come_back = true;
    bootloader->receive(start(1));
    bootloader->receive(block('n'));
    bootloader->receive(command('\x03'));
    EXPECT_FALSE(bootloader->present());
    EXPECT_EQ(bootloader->successor(), nullptr);
}

} // namespace
} // namespace kelo::sim
