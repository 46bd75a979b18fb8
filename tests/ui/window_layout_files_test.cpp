/*
 * Drives the main window's save, load, export and import commands against a simulated keyboard,
 * with file dialogs and message boxes answered from queues filled beforehand. A test compares
 * three things: the simulator's keymap, the files on disk and what the window showed. A restore
 * runs as dialog, comparison with the keyboard, confirmation, backup, write and read-back, and the
 * tests stop or disturb it at different points. Answers have to be queued before the command that
 * uses them, and changes made straight in the simulator stand for another program's writes.
 */
#include "core/devices/kelo_device.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_backup.h"
#include "support/file_size_limit.h"
#include "support/main_window_fixture.h"
#include "support/non_regular_files.h"
#include "support/sim_connection.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStatusBar>

namespace {

using kelo::FileDialogAnswers;
using kelo::MainWindow;
using kelo::MessageBoxAnswers;

// A file that cannot be opened reads as empty. Where the result goes into json parse, the empty
// text makes parse throw, so a missing file still fails the test.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros return from this helper alone; the calling test records the failure but runs
// on.
void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Gives each test an open window with one simulated keyboard selected. The counts in the tests
// come from its size: 2 layers of 1 row and 3 columns make 6 keys.
class WindowLayoutFilesTest : public kelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, as the lines below use its backend_ and open_window().
        MainWindowFixture::SetUp();
        kelo::sim::SimOptions options;
        options.path = "/sim/kb";
        options.definition = R"({"matrix": {"rows": 1, "cols": 3}, "layouts": {"keymap": [["0,0", "0,1", "0,2"]]}})";
        options.layers = 2;
        options.unlocked = true;
        sim_ = backend_->plug(options);
        // The keyboard is plugged in before the refresh, so that the refresh finds it; the
        // assertion then stops a test whose editor has no keyboard to work on.
        open_window().on_click_refresh();
        ASSERT_TRUE(window_->keymap_editor()->valid());
    }

    QString path(const char* name) const { return scratch_.filePath(QString::fromLatin1(name)); }
    // Looks up the current device on each call and dereferences it unchecked, so a keyboard must
    // be selected. This is the window's own copy of the layout, which can differ from
    // sim_->state().
    kelo::Keyboard& keyboard() const { return *window_->autorefresh().current_device()->keyboard(); }
    // Lists the folder afresh at each call. The tests use the count as evidence: one file after a
    // confirmed restore, none after a refused one.
    QStringList backups() const
    {
        return QDir(kelo::automatic_backup_folder()).entryList({QStringLiteral("*.klt")}, QDir::Files);
    }

    // A member rather than a local of SetUp, so the short timing lasts through the test body as
    // well.
    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};
    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
};

TEST_F(WindowLayoutFilesTest, ASavedLayoutComesBackWithABackupOfWhatItReplaced)
{
    // A copy by value, so the key changes below leave it as the reference to restore to.
    const std::vector<uint16_t> saved_keymap = sim_->state().keymap;
    FileDialogAnswers files{path("mine.klt")};
    window_->on_layout_save();
    ASSERT_TRUE(QFile::exists(path("mine.klt")));
    // The mask keeps the read bits of group and others; zero means neither can read the file.
    EXPECT_EQ(QFile::permissions(path("mine.klt")) & (QFile::ReadOther | QFile::ReadGroup), 0)
        << "layout files hold macros";

    // These two changes go through the window's keyboard object and reach the simulator, which the
    // assertion below confirms. They are the "2 keys change" that the confirmation has to report.
    keyboard().set_key(0, 0, 1, QStringLiteral("KC_Z"));
    keyboard().set_key(1, 0, 2, QStringLiteral("KC_Y"));
    ASSERT_NE(sim_->state().keymap, saved_keymap);

    // The save used up the first answer, so the load needs the path queued again.
    files.add(path("mine.klt"));
    MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->on_layout_load();

    // The confirmation says what the file changes before anything is written.
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.texts()[0].startsWith("Restore this layout onto the keyboard?\n\nWhat the restore changes:\n"
                                            "Keymap: 2 keys change\n"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(sim_->state().keymap, saved_keymap);
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    const QString message = window_->statusBar()->currentMessage();
    // The status message has to give the backup's full path, not just say that one was made.
    EXPECT_TRUE(message.contains(QDir(kelo::automatic_backup_folder()).filePath(made.front())))
        << message.toStdString();
}

// Another program (kelo-cli, a second window) writes to the keyboard
// without this window's copy knowing: what is saved, backed up and compared
// is what the keyboard holds at that moment.
void write_behind_the_windows_back(kelo::sim::SimKeyboard& sim, int layer, int col, uint16_t keycode)
{
    // Held until the function returns, so the index lookup and the write happen under one lock.
    auto lock = sim.lock();
    kelo::sim::SimState& state = sim.state();
    state.keymap[state.keymap_index(layer, 0, col)] = keycode;
}

TEST_F(WindowLayoutFilesTest, SaveCurrentLayoutWritesWhatTheKeyboardHoldsNow)
{
    write_behind_the_windows_back(*sim_, 1, 2, 0x1D); // KC_Z
    window_->save_layout_file(path("now.klt"));

    // The layout array is indexed by layer, row and column, so the key written at layer 1, column
    // 2 is found at [1][0][2].
    const auto document = nlohmann::ordered_json::parse(read_file(path("now.klt")).toStdString());
    EXPECT_EQ(document["layout"][1][0][2], "KC_Z");
    // The window shows it too.
    EXPECT_EQ(keyboard().layout().at({1, 0, 2}), QStringLiteral("KC_Z"));
}

TEST_F(WindowLayoutFilesTest, LoadSavedLayoutComparesWithTheKeyboardAndBacksUpWhatItHolds)
{
    // save_layout_file takes the path directly, so no dialog answer is queued for it.
    window_->save_layout_file(path("mine.klt"));
    const std::vector<uint16_t> saved_keymap = sim_->state().keymap;
    write_behind_the_windows_back(*sim_, 0, 1, 0x1D); // KC_Z
    write_behind_the_windows_back(*sim_, 1, 0, 0x1C); // KC_Y

    FileDialogAnswers files{path("mine.klt")};
    MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->on_layout_load();

    // The keys the other program changed are what the confirmation lists, read from the keyboard.
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.texts()[0].contains("Keymap: 2 keys change")) << boxes.texts()[0].toStdString();
    // Each detail line reads from the keyboard's present key to the file's key. KC_Z on the left
    // shows that the comparison used the other program's write and not the window's older copy.
    EXPECT_TRUE(boxes.shown()[0].detailed_text.contains("layer 0, row 0, col 1: KC_Z -> "))
        << boxes.shown()[0].detailed_text.toStdString();
    EXPECT_TRUE(boxes.shown()[0].detailed_text.contains("layer 1, row 0, col 0: KC_Y -> "))
        << boxes.shown()[0].detailed_text.toStdString();
    EXPECT_EQ(sim_->state().keymap, saved_keymap) << "the keyboard holds the file";
    EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Layout restored.")));
    // The backup holds what the other program had written: that is the
    // layout the restore replaced.
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    const auto backup = nlohmann::ordered_json::parse(
        read_file(QDir(kelo::automatic_backup_folder()).filePath(made.front())).toStdString());
    EXPECT_EQ(backup["layout"][0][0][1], "KC_Z");
    EXPECT_EQ(backup["layout"][1][0][0], "KC_Y");
}

TEST_F(WindowLayoutFilesTest, ARestoreTheKeyboardDoesNotKeepIsNotCalledRestored)
{
    window_->save_layout_file(path("mine.klt"));
    write_behind_the_windows_back(*sim_, 0, 1, 0x1D); // KC_Z
    {
        // The keyboard answers every key write and keeps none.
        auto lock = sim_->lock();
        // Set under the lock, which the closing brace releases before on_layout_load talks to the
        // keyboard.
        sim_->state().keymap_read_only = true;
    }

    FileDialogAnswers files{path("mine.klt")};
    MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->on_layout_load();

    EXPECT_FALSE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Layout restored.")))
        << window_->statusBar()->currentMessage().toStdString();
    // The first box is the confirmation, answered Yes; the second is the warning raised after the
    // read-back. A restore judged by the replies to its writes alone would show one box and report
    // success.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.texts()[1].startsWith(QStringLiteral(
        "The layout was not restored: read back, the keyboard does not hold what was written in layout.")))
        << boxes.texts()[1].toStdString();
    // The window shows what the keyboard holds.
    EXPECT_EQ(keyboard().layout().at({0, 0, 1}), QStringLiteral("KC_Z"));
}

TEST_F(WindowLayoutFilesTest, ASaveThatFailsHalfWayLeavesTheOldFileIntact)
{
    const QByteArray old_content = "{\"old\": \"the user's earlier layout\"}";
    // Written before the limit below takes effect, so the old file is complete.
    write_file(path("mine.klt"), old_content);
    MessageBoxAnswers boxes;
    {
        // Room for a part of the new file only.
        kelo::test::ScopedFileSizeLimit limit(64);
        // The limit ends with this block, so the checks that follow run without it.
        window_->save_layout_file(path("mine.klt"));
    }

    EXPECT_EQ(read_file(path("mine.klt")), old_content);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.texts()[0].startsWith(
        QStringLiteral("The layout was not saved; a file that was there is unchanged.\n\ncannot write ")))
        << boxes.texts()[0].toStdString();
    // Nothing is left beside it either.
    EXPECT_EQ(QDir(scratch_.path()).entryList({QStringLiteral("mine*")}, QDir::Files), QStringList{"mine.klt"});
}

TEST_F(WindowLayoutFilesTest, SavingOntoWhatIsNotARegularFileIsRefusedAndLeavesItAlone)
{
    const auto targets = kelo::test::non_regular_files(QDir(scratch_.path()));
    // Without this check an empty list would let the loop pass with nothing tested.
    ASSERT_EQ(targets.size(), 3u);
    for (const kelo::test::NonRegularFile& target : targets) {
        SCOPED_TRACE(target.what);
        // Created anew for each target, so the expected count is one box per pass and not a
        // running total.
        MessageBoxAnswers boxes;
        window_->save_layout_file(target.path);

        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.texts()[0], "The layout was not saved; a file that was there is unchanged.\n\ncannot write " +
                                        target.path +
                                        ": it is not a regular file (a device, a pipe, a socket or a folder), so it "
                                        "is left as it is; choose a file name instead");
        // The error box alone would not show that the target survived: a save that swapped a
        // regular file into its place would change the type.
        EXPECT_EQ(kelo::test::file_type(target.path), target.type);
    }
}

TEST_F(WindowLayoutFilesTest, AnotherKeyboardsFileAnsweredNoChangesNothing)
{
    window_->save_layout_file(path("other.klt"));
    auto document = nlohmann::ordered_json::parse(read_file(path("other.klt")).toStdString());
    // The changed uid makes the file belong to a different keyboard, which selects the other
    // opening question in the confirmation.
    document["uid"] = 0x0102030405060708LL;
    // The loops bind by reference, since copies would leave the document as it was. All 6 keys
    // become KC_Q, hence "6 keys change" below.
    for (auto& layer : document["layout"])
        for (auto& row : layer)
            for (auto& key : row)
                key = "KC_Q";
    write_file(path("other.klt"), QByteArray::fromStdString(document.dump()));
    const std::vector<uint16_t> keymap = sim_->state().keymap;
    // Drops the requests made while saving, so the loop below judges just those of the refused
    // load.
    sim_->clear_request_log();

    FileDialogAnswers files{path("other.klt")};
    MessageBoxAnswers boxes{QMessageBox::No};
    window_->on_layout_load();

    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Saved keymap belongs to a different keyboard, are you sure you want to "
                                            "continue?\n\nWhat the restore changes:\nKeymap: 6 keys change\n"))
        << boxes.texts()[0].toStdString();
    // Pressing Enter without reading must not write another keyboard's layout, so No is the
    // default here.
    EXPECT_EQ(boxes.shown()[0].default_button, QMessageBox::No);
    // The keyboard was read to compare with, and nothing was written.
    for (const auto& request : sim_->request_log()) {
        const auto command = static_cast<uint8_t>(request.report[1]);
        EXPECT_NE(command, kelo::CMD_VIA_SET_KEYCODE);
        EXPECT_NE(command, kelo::CMD_VIA_MACRO_SET_BUFFER);
        EXPECT_NE(command, kelo::CMD_VIA_SET_KEYBOARD_VALUE);
    }
    EXPECT_EQ(sim_->state().keymap, keymap);
    EXPECT_TRUE(backups().isEmpty());

    // Answered Yes, the same file goes out.
    files.add(path("other.klt"));
    // The No was used by the first attempt; this Yes goes to the second, which asks again.
    boxes.add(QMessageBox::Yes);
    window_->on_layout_load();
    EXPECT_EQ(sim_->state().keymap[0], 0x0014) << "KC_Q";
    // One backup in total: the refused attempt made none, the accepted one made this.
    EXPECT_EQ(backups().size(), 1);
}

} // namespace

namespace {

// With no keyboard selected, each export and import says what it needs and asks for no file.
TEST_F(WindowLayoutFilesTest, ExportsAndImportsWithoutAKeyboardAskForNoFile)
{
    // Unplugging is followed by a refresh so that the window drops the device; the assertion
    // confirms that the editor has no keyboard before the commands run.
    backend_->unplug("/sim/kb");
    window_->on_click_refresh();
    ASSERT_FALSE(window_->keymap_editor()->valid());
    // Pairs each command with the end of its message, so one loop covers all four. The call below
    // needs its parentheses, because a function call binds tighter than the ->* operator.
    const std::pair<void (kelo::MainWindow::*)(), const char*> commands[] = {
        {&kelo::MainWindow::on_export_cheat_sheet, "the cheat sheet shows its keymap."},
        {&kelo::MainWindow::on_export_layer_image, "the image shows its current layer."},
        {&kelo::MainWindow::on_export_qmk_keymap, "its keymap is exported."},
        {&kelo::MainWindow::on_import_qmk_keymap, "a QMK keymap is written to the selected keyboard."},
    };
    for (const auto& [command, reason] : commands) {
        SCOPED_TRACE(reason);
        // No answers are queued in either helper. The empty list of shown dialogs proves that the
        // keyboard check comes before the file question.
        FileDialogAnswers files;
        MessageBoxAnswers boxes;
        (window_.get()->*command)();
        EXPECT_TRUE(files.shown().empty());
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Select a keyboard first: ") + QLatin1String(reason)});
    }
}

// File → "Export cheat sheet..." and "Export layer image..." write what the keyboard shows into the chosen files.
TEST_F(WindowLayoutFilesTest, TheCheatSheetAndTheLayerImageGoToTheChosenFiles)
{
    // The answers are used in order: the first export takes sheet.pdf, the second layer.png.
    FileDialogAnswers files{path("sheet.pdf"), path("layer.png")};
    MessageBoxAnswers boxes;
    window_->on_export_cheat_sheet();
    EXPECT_EQ(files.shown().at(0).name_filter, "PDF document (*.pdf)");
    EXPECT_TRUE(read_file(path("sheet.pdf")).startsWith("%PDF-"));
    EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith("Cheat sheet saved to " + path("sheet.pdf")))
        << window_->statusBar()->currentMessage().toStdString();

    // The image export follows the editor's current layer. Moving to layer 1 makes the status text
    // "Layer 1 saved to" depend on that choice.
    window_->keymap_editor()->switch_layer(1);
    window_->on_export_layer_image();
    EXPECT_EQ(files.shown().at(1).name_filter, "PNG image (*.png)");
    QImage image;
    // Decoding the file proves that it is a whole PNG and not just a file with that name; the size
    // check needs a loaded image.
    ASSERT_TRUE(image.loadFromData(read_file(path("layer.png")), "PNG"));
    EXPECT_GT(image.width(), image.height()) << "three keys in a row";
    EXPECT_EQ(window_->statusBar()->currentMessage(), "Layer 1 saved to " + path("layer.png"));
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();

    // A file that cannot be written is said so, and nothing else happens.
    files.add(scratch_.filePath("no/such/folder/sheet.pdf"));
    window_->on_export_cheat_sheet();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].startsWith("The cheat sheet was not saved.")) << boxes.texts()[0].toStdString();
}

} // namespace

namespace {

// File → "Export QMK keymap..." then "Import QMK keymap...": the confirmation shows what the file changes on the
// keyboard; a keymap named for another keyboard asks that first, and No writes nothing.
TEST_F(WindowLayoutFilesTest, AQmkKeymapGoesOutAndComesBackAfterTheConfirmation)
{
    const std::vector<uint16_t> saved_keymap = sim_->state().keymap;
    FileDialogAnswers files{path("keymap.json")};
    // This Yes is meant for the import. The export asks nothing, which the count of one box after
    // both commands confirms.
    MessageBoxAnswers boxes{QMessageBox::Yes};
    window_->on_export_qmk_keymap();
    const auto document = nlohmann::ordered_json::parse(read_file(path("keymap.json")).toStdString());
    ASSERT_EQ(document["layers"].size(), 2u);
    EXPECT_EQ(document["layers"][0].size(), 3u);

    // One key now differs from the exported file, so the confirmation uses the singular "1 key
    // changes".
    write_behind_the_windows_back(*sim_, 0, 2, 0x1D); // KC_Z
    files.add(path("keymap.json"));
    window_->on_import_qmk_keymap();
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.texts()[0].startsWith("Restore this layout onto the keyboard?\n\nWhat the restore changes:\n"
                                            "Keymap: 1 key changes\n"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(sim_->state().keymap, saved_keymap);
    EXPECT_EQ(backups().size(), 1);

    // Changes a copy of the exported keymap in two ways: a foreign keyboard name and a keycode
    // that does not exist. Both must show up in the same confirmation, before the user decides.
    auto other = document;
    other["keyboard"] = "handwired/other";
    other["layers"][0][0] = "KC_NOT_A_KEY";
    write_file(path("other.json"), QByteArray::fromStdString(other.dump()));
    files.add(path("other.json"));
    boxes.add(QMessageBox::No);
    window_->on_import_qmk_keymap();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.texts()[1].startsWith("Saved keymap belongs to a different keyboard"))
        << boxes.texts()[1].toStdString();
    EXPECT_TRUE(boxes.texts()[1].contains("\"KC_NOT_A_KEY\" is not a keycode Kelo knows"))
        << boxes.texts()[1].toStdString();
    EXPECT_EQ(sim_->state().keymap, saved_keymap);
    // Still the one backup from the accepted import; answering No adds none.
    EXPECT_EQ(backups().size(), 1);
}

} // namespace
