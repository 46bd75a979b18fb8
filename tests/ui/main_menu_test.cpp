#include "core/devices/kelo_device.h"
#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/file_dialog.h"
#include "ui/logger.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/support/url_catcher.h"
#include "ui/themes.h"
#include "ui/unlocker_dialog.h"
#include "ui/widgets/display_keycode.h"
#include "ui/window_actions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>

using kelo::test::named;

namespace {

using kelo::FileDialogAnswers;
using kelo::FileDialogRequest;
using kelo::MainWindow;
using kelo::MessageBoxAnswers;

// Shows every translated text as "<context>|<text>", so a test sees which
// context each text was looked up in.
class ContextTranslator : public QTranslator {
public:
    // The base class counts as empty because no file was loaded, and installTranslator returns
    // false for an empty translator without announcing a language change.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null result tells Qt that there is no translation, so an empty text stays empty and
        // does not become "context|".
        if (!source || !*source)
            return QString();
        return QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(source);
    }
};

// The smallest useful board: one row with two keys and one layer. A test that plugs in two boards
// must give them different paths, as unplugging goes by path.
kelo::sim::SimOptions small_keyboard(const char* path = "/sim/kb")
{
    kelo::sim::SimOptions options;
    options.path = path;
    options.product = QStringLiteral("Board");
    options.definition = R"({"matrix": {"rows": 1, "cols": 2}, "layouts": {"keymap": [["0,0", "0,1"]]}})";
    options.layers = 1;
    return options;
}

class MainMenuTest : public kelo::test::MainWindowFixture {
protected:
    // A keyboard that is gone fails its requests at once.
    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // Languages and themes are process-wide.
        kelo::apply_keyboard_language(0);
        kelo::Theme::set_theme(QStringLiteral("System"));
    }

    // Searches the menus in order and returns the first entry with exactly this text, dots
    // included. It needs an open window. A miss is recorded as a failure and gives null.
    QAction* entry(const QString& text) const
    {
        for (QAction* menu : window_->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }

    // Plugs the keyboard in before the window opens and refreshes afterwards, so it is listed when
    // a test starts. sim_ keeps hold of the simulator for later checks of its state and log.
    MainWindow& open_keyboard(kelo::sim::SimOptions options)
    {
        sim_ = backend_->plug(std::move(options));
        MainWindow& window = open_window();
        window.on_click_refresh();
        return window;
    }

    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
};

struct Entry {
    QString text;
    QString shortcut;
};
// Recognised by its text alone, so no real entry may be called "---".
const Entry SEPARATOR{QStringLiteral("---"), QString()};

QString first_key(QKeySequence::StandardKey standard, const char* otherwise)
{
    return QKeySequence::keyBindings(standard)
        .value(0, QKeySequence(QString::fromLatin1(otherwise)))
        .toString(QKeySequence::PortableText);
}

TEST_F(MainMenuTest, EveryMenuEntryHasItsTextShortcutAndContext)
{
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    MainWindow& window = open_window();
    QCoreApplication::removeTranslator(&translator);

    std::vector<Entry> languages;
    for (const auto& keymap : kelo::KEYMAPS)
        languages.push_back(
            {QStringLiteral("KeyboardLayout|") + QString::fromUtf8(keymap.name.data(), keymap.name.size()), {}});
    const std::vector<std::pair<QString, std::vector<Entry>>> expected{
        {"Menu|File",
         {{"MenuFile|Load saved layout...", "Ctrl+O"},
          {"MenuFile|Save current layout...", "Ctrl+S"},
          {"MenuFile|Export cheat sheet...", ""},
          {"MenuFile|Export layer image...", ""},
          {"MenuFile|Export QMK keymap...", ""},
          {"MenuFile|Import QMK keymap...", ""},
          SEPARATOR,
          {"MenuFile|Sideload VIA JSON...", ""},
          {"MenuFile|Download VIA definitions", ""},
          {"MenuFile|Load dummy JSON...", ""},
          SEPARATOR,
          {"MenuFile|Exit", "Ctrl+Q"}}},
        // The first of each entry's keys is the platform's own.
        {"Menu|Edit",
         {{"MenuEdit|Undo", first_key(QKeySequence::Undo, "Ctrl+Z")},
          {"MenuEdit|Redo", first_key(QKeySequence::Redo, "Ctrl+Shift+Z")}}},
        {"Menu|Keyboard layout", languages},
        {"Menu|Security",
         {{"MenuSecurity|Unlock", "Ctrl+U"},
          {"MenuSecurity|Lock", "Ctrl+L"},
          SEPARATOR,
          {"MenuSecurity|Reboot to bootloader", "Ctrl+B"}}},
        {"Menu|Theme",
         {{"MenuTheme|System", ""},
          {"MenuTheme|Light", ""},
          {"MenuTheme|Dark", ""},
          {"MenuTheme|Arc", ""},
          {"MenuTheme|Nord", ""},
          {"MenuTheme|Rosquel", ""},
          {"MenuTheme|Dracula", ""},
          {"MenuTheme|Bliss", ""}}},
        // The keyboard-information entry has no text until a keyboard is open.
        {"Menu|About", {{"", ""}, {"MenuAbout|About Kelo...", ""}}},
        {"Menu|Help", {{"MenuHelp|Open log folder", ""}, {"MenuHelp|Report a problem...", ""}}},
    };

    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<int>(expected.size()));
    QSet<QChar> mnemonics;
    for (size_t m = 0; m < expected.size(); ++m) {
        const auto& [title, entries] = expected[m];
        QMenu* menu = menus[static_cast<int>(m)]->menu();
        ASSERT_NE(menu, nullptr);
        // Each menu opens with Alt and a letter of its own.
        const int amp = menu->title().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << title.toStdString();
        const QChar letter = menu->title()[amp + 1].toLower();
        EXPECT_FALSE(mnemonics.contains(letter)) << title.toStdString();
        mnemonics.insert(letter);
        EXPECT_EQ(QString(menu->title()).remove(amp, 1), title);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), static_cast<int>(entries.size())) << title.toStdString();
        for (size_t i = 0; i < entries.size(); ++i) {
            const QAction* action = actions[static_cast<int>(i)];
            const Entry& want = entries[i];
            if (want.text == SEPARATOR.text) {
                EXPECT_TRUE(action->isSeparator()) << title.toStdString() << " entry " << i;
                continue;
            }
            EXPECT_EQ(action->text(), want.text) << title.toStdString() << " entry " << i;
            EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), want.shortcut)
                << want.text.toStdString();
        }
    }
    // Languages and themes are exclusive groups of checkable entries.
    EXPECT_TRUE(named<QActionGroup>(window, "keyboard_layouts")->isExclusive());
    EXPECT_EQ(named<QActionGroup>(window, "keyboard_layouts")->actions().size(),
              static_cast<int>(kelo::KEYMAPS.size()));
    EXPECT_TRUE(named<QActionGroup>(window, "themes")->isExclusive());
    for (QAction* action : named<QActionGroup>(window, "themes")->actions())
        EXPECT_TRUE(action->isCheckable());
}

// The menus are made of the one action object's commands, made once for the window's life.
TEST_F(MainMenuTest, EveryEntryIsACommandOfTheWindowsOneActionObject)
{
    MainWindow& window = open_keyboard(small_keyboard());
    const auto owners = window.findChildren<kelo::WindowActions*>();
    ASSERT_EQ(owners.size(), 1);
    const kelo::WindowActions* actions = owners.front();
    EXPECT_EQ(&window.actions(), actions);
    const QList<QAction*> commands = actions->findChildren<QAction*>();
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (!action->isSeparator()) {
                EXPECT_TRUE(commands.contains(action)) << action->text().toStdString();
            }
        }
    }

    // Another keyboard, another rebuild: the same commands.
    window.on_click_refresh();
    EXPECT_EQ(window.findChildren<kelo::WindowActions*>(), owners);
    EXPECT_EQ(actions->findChildren<QAction*>(), commands);
    EXPECT_EQ(named<QAction>(window, "undo"), actions->undo);
}

TEST_F(MainMenuTest, FileEntriesAskForTheirFilesAndACancelChangesNothing)
{
    MainWindow& window = open_keyboard(small_keyboard());
    FileDialogAnswers files;
    MessageBoxAnswers boxes;

    struct Case {
        const char* entry;
        FileDialogRequest::Mode mode;
        const char* suffix;
        const char* filter;
    };
    for (const Case& c :
         {Case{"Load saved layout...", FileDialogRequest::Mode::Open, "klt", "Kelo layout (*.klt)"},
          Case{"Save current layout...", FileDialogRequest::Mode::Save, "klt", "Kelo layout (*.klt)"},
          Case{"Export cheat sheet...", FileDialogRequest::Mode::Save, "pdf", "PDF document (*.pdf)"},
          Case{"Export layer image...", FileDialogRequest::Mode::Save, "png", "PNG image (*.png)"},
          Case{"Export QMK keymap...", FileDialogRequest::Mode::Save, "json", "QMK keymap JSON (*.json)"},
          Case{"Import QMK keymap...", FileDialogRequest::Mode::Open, "json", "QMK keymap JSON (*.json)"},
          Case{"Sideload VIA JSON...", FileDialogRequest::Mode::Open, "json", "VIA layout JSON (*.json)"},
          Case{"Load dummy JSON...", FileDialogRequest::Mode::Open, "json", "VIA layout JSON (*.json)"}}) {
        const size_t before = files.shown().size();
        entry(QString::fromLatin1(c.entry))->trigger();
        ASSERT_EQ(files.shown().size(), before + 1) << c.entry;
        const FileDialogRequest& request = files.shown().back();
        EXPECT_EQ(request.mode, c.mode) << c.entry;
        EXPECT_EQ(request.default_suffix, QLatin1String(c.suffix)) << c.entry;
        EXPECT_EQ(request.name_filter, QLatin1String(c.filter)) << c.entry;
    }
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.autorefresh().devices().size(), 1u) << "no definition was loaded";
}

TEST_F(MainMenuTest, LayoutEntriesWithoutAKeyboardSaySoInsteadOfAskingForAFile)
{
    MainWindow& window = open_window();
    window.on_click_refresh();
    FileDialogAnswers files;
    MessageBoxAnswers boxes;

    entry(QStringLiteral("Load saved layout..."))->trigger();
    entry(QStringLiteral("Save current layout..."))->trigger();
    entry(QStringLiteral("Export cheat sheet..."))->trigger();
    entry(QStringLiteral("Export layer image..."))->trigger();
    entry(QStringLiteral("Export QMK keymap..."))->trigger();
    entry(QStringLiteral("Import QMK keymap..."))->trigger();

    EXPECT_TRUE(files.shown().empty());
    EXPECT_EQ(boxes.shown().size(), 6u);
}

TEST_F(MainMenuTest, HelpOpensTheLogFolderAndTheReportPageFromItsSetting)
{
    open_window();
    // The folder is made when missing: one of the test's own, not the user's.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray old_data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const auto restore_data_home = qScopeGuard([&] { qputenv("XDG_DATA_HOME", old_data_home); });
    ASSERT_TRUE(kelo::log_folder().startsWith(data.path()));
    kelo::test::UrlCatcher opened({QStringLiteral("file"), QStringLiteral("https")});
    MessageBoxAnswers boxes{QMessageBox::No, QMessageBox::Yes};

    entry(QStringLiteral("Open log folder"))->trigger();
    ASSERT_EQ(opened.opened.size(), 1u);
    EXPECT_EQ(opened.opened[0], QUrl::fromLocalFile(kelo::log_folder()));
    EXPECT_TRUE(QDir(kelo::log_folder()).exists());

    // The question names the log to attach; No opens nothing.
    entry(QStringLiteral("Report a problem..."))->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QDir(kelo::log_folder()).filePath(QStringLiteral("kelo.log"))))
        << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(opened.opened.size(), 1u);

    settings().setValue(QStringLiteral("report_problem_url"), QStringLiteral("https://example.test/new-report"));
    entry(QStringLiteral("Report a problem..."))->trigger();
    ASSERT_EQ(opened.opened.size(), 2u);
    EXPECT_EQ(opened.opened[1], QUrl(QStringLiteral("https://example.test/new-report")));
}

TEST_F(MainMenuTest, ExitClosesTheWindowAndStoresItsGeometry)
{
    MainWindow& window = open_window();
    window.show();
    // A changed size makes sure that the stored value is this window's and not a default that
    // happens to match.
    window.resize(window.size() + QSize(30, 20));

    entry(QStringLiteral("Exit"))->trigger();

    EXPECT_FALSE(window.isVisible());
    // Exit closes the window without destroying it, so its size can still be read and compared.
    EXPECT_EQ(settings().value(QStringLiteral("size")).toSize(), window.size());
}

TEST_F(MainMenuTest, TheSecurityMenuAndKeyboardInformationFollowTheDeviceKind)
{
    backend_->plug(small_keyboard("/sim/a"));
    auto bootloader = small_keyboard("/sim/b");
    bootloader.bootloader = true;
    backend_->plug(bootloader);
    MainWindow& window = open_window();
    window.on_click_refresh();
    ASSERT_EQ(window.combobox_devices()->count(), 2);

    struct Case {
        int index;
        bool keyboard;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{0, true}}) {
        window.combobox_devices()->setCurrentIndex(c.index);
        EXPECT_EQ(named<QMenu>(window, "security_menu")->menuAction()->isVisible(), c.keyboard) << c.index;
        EXPECT_EQ(named<QAction>(window, "about_keyboard")->isVisible(), c.keyboard) << c.index;
        if (c.keyboard) {
            EXPECT_EQ(named<QAction>(window, "about_keyboard")->text(),
                      QStringLiteral("About %1...").arg(window.autorefresh().current_device()->title()));
        }
    }

    // With the last device gone, the window has no device and neither shows.
    backend_->unplug("/sim/a");
    backend_->unplug("/sim/b");
    window.on_click_refresh();
    EXPECT_FALSE(named<QMenu>(window, "security_menu")->menuAction()->isVisible());
    EXPECT_FALSE(named<QAction>(window, "about_keyboard")->isVisible());
}

TEST_F(MainMenuTest, TheStoredLanguageIsMarkedAndAppliedAtStart)
{
    struct Case {
        const char* stored;
        const char* marked;
        bool relabels;
        const char* stored_after; // null: nothing stored
    };
    // Settings from before ids hold the display name; it is read and replaced by the id.
    for (const Case& c :
         {Case{nullptr, "QWERTY", false, nullptr}, Case{"german", "German (QWERTZ)", true, "german"},
          Case{"German (QWERTZ)", "German (QWERTZ)", true, "german"},
          Case{"Russian (ЙЦУКЕН)", "Russian (ЙЦУКЕН)", true, "russian"},
          Case{"Klingon (pIqaD)", "QWERTY", false, "Klingon (pIqaD)"}, Case{"QWERTY", "QWERTY", false, "qwerty"}}) {
        kelo::apply_keyboard_language(0);
        if (c.stored)
            settings().setValue(QStringLiteral("keymap"), QString::fromUtf8(c.stored));
        else
            settings().remove(QStringLiteral("keymap"));
        MainWindow& window = open_window();

        ASSERT_NE(named<QActionGroup>(window, "keyboard_layouts")->checkedAction(), nullptr) << c.marked;
        EXPECT_EQ(named<QActionGroup>(window, "keyboard_layouts")->checkedAction()->text(),
                  QString::fromUtf8(c.marked));
        EXPECT_EQ(!kelo::KeycodeDisplay::keymap_override().isEmpty(), c.relabels) << c.marked;
        // A name that matches no entry is left as it was stored.
        EXPECT_EQ(settings().value(QStringLiteral("keymap")).toString(),
                  c.stored_after ? QString::fromUtf8(c.stored_after) : QString());
        window_.reset();
    }
}

// Qt 6 writes a settings file's text as UTF-8 as it is; Qt 5 reads the bytes
// of a value as Latin-1. A language kept by its display name before ids must
// come back either way.
TEST_F(MainMenuTest, ALanguageNameThatQt6WroteIsReadOnEitherQt)
{
    kelo::apply_keyboard_language(0);
    const QString path = settings().fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nkeymap=Ukrainian (\xd0\x99\xd0\xa6\xd0\xa3\xd0\x9a\xd0\x95\xd0\x9d)\n");
    }
    MainWindow& window = open_window();

    ASSERT_NE(named<QActionGroup>(window, "keyboard_layouts")->checkedAction(), nullptr);
    EXPECT_EQ(named<QActionGroup>(window, "keyboard_layouts")->checkedAction()->text(),
              QStringLiteral("Ukrainian (ЙЦУКЕН)"));
    EXPECT_FALSE(kelo::KeycodeDisplay::keymap_override().isEmpty());
    window_.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("keymap=ukrainian\n")) << "stored again by its ASCII id";
}

TEST_F(MainMenuTest, PickingALanguageAppliesAndStoresIt)
{
    MainWindow& window = open_window();
    QAction* german = nullptr;
    for (QAction* action : named<QActionGroup>(window, "keyboard_layouts")->actions())
        if (action->text() == QLatin1String("German (QWERTZ)"))
            german = action;
    ASSERT_NE(german, nullptr);

    german->trigger();

    EXPECT_TRUE(german->isChecked());
    EXPECT_EQ(settings().value(QStringLiteral("keymap")).toString(), QStringLiteral("german"));
    EXPECT_FALSE(kelo::KeycodeDisplay::keymap_override().isEmpty());
}

TEST_F(MainMenuTest, TheStoredThemeIsMarkedAtStartAndAPickedOneIsStored)
{
    struct Case {
        const char* stored;
        const char* marked;
    };
    for (const Case& c :
         {Case{nullptr, "Dark"}, Case{"Nord", "Nord"}, Case{"System", "System"}, Case{"Solarized", "System"}}) {
        if (c.stored)
            settings().setValue(QStringLiteral("theme"), QString::fromUtf8(c.stored));
        else
            settings().remove(QStringLiteral("theme"));
        MainWindow& window = open_window();
        ASSERT_NE(named<QActionGroup>(window, "themes")->checkedAction(), nullptr) << c.marked;
        EXPECT_EQ(named<QActionGroup>(window, "themes")->checkedAction()->text(), QString::fromUtf8(c.marked));
        window_.reset();
    }

    MainWindow& window = open_window();
    MessageBoxAnswers boxes;
    named<QActionGroup>(window, "themes")->actions().at(1)->trigger();
    EXPECT_EQ(settings().value(QStringLiteral("theme")).toString(), QStringLiteral("Light"));
    EXPECT_EQ(kelo::Theme::get_theme(), QStringLiteral("Light"));
    EXPECT_EQ(boxes.texts(), QStringList{"In order to fully apply the theme you should restart the application."});
}

TEST_F(MainMenuTest, LockLocksAndRebootOnAnUnlockedKeyboardSkipsTheDialog)
{
    auto options = small_keyboard();
    options.unlocked = true;
    MainWindow& window = open_keyboard(options);

    entry(QStringLiteral("Lock"))->trigger();
    EXPECT_FALSE(sim_->state().unlocked);

    // Changed directly in the simulator, after the program itself has locked the keyboard. The
    // program has to ask for the current state to learn that no dialog is needed.
    sim_->state().unlocked = true;
    sim_->clear_request_log();
    entry(QStringLiteral("Reboot to bootloader"))->trigger();

    EXPECT_EQ(window.unlock_form().dialog(), nullptr);
    EXPECT_TRUE(sim_->state().jumped_to_bootloader);
    // One status request, then the jump.
    const auto log = sim_->request_log();
    ASSERT_EQ(log.size(), 2u);
    // QByteArray gives plain char, which can be signed: 0xFE would then read as -2 and not equal
    // 254, hence the cast.
    EXPECT_EQ(static_cast<uint8_t>(log[0].report[1]), 0xFE);
    EXPECT_EQ(static_cast<uint8_t>(log[1].report[1]), 0x0B);
}

TEST_F(MainMenuTest, SecurityEntriesOnAViaKeyboardSendNothing)
{
    const auto options = kelo::test::stock_via_keyboard(small_keyboard(), 12);
    sim_ = backend_->plug(options);
    MainWindow& window = open_window();
    window.autorefresh().load_via_stack(kelo::test::via_collection_for(options));
    window.on_click_refresh();
    ASSERT_NE(window.autorefresh().current_device()->keyboard(), nullptr);
    ASSERT_LT(window.autorefresh().current_device()->keyboard()->kelo_protocol(), 0);
    sim_->clear_request_log();

    entry(QStringLiteral("Unlock"))->trigger();
    entry(QStringLiteral("Lock"))->trigger();

    EXPECT_EQ(window.unlock_form().dialog(), nullptr);
    EXPECT_TRUE(sim_->request_log().empty());
}

TEST_F(MainMenuTest, ASideloadedDefinitionBringsItsKeyboardIn)
{
    auto options = kelo::test::stock_via_keyboard(small_keyboard(), 9);
    sim_ = backend_->plug(options);
    MainWindow& window = open_window();
    window.on_click_refresh();
    ASSERT_EQ(window.combobox_devices()->count(), 0) << "no definition names it yet";

    auto definition = nlohmann::ordered_json::parse(options.definition.toStdString());
    definition["vendorId"] = "0x1209";
    definition["productId"] = "0x4B4C";
    const QString path = scratch_.filePath(QStringLiteral("board.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(definition.dump()));
    file.close();
    FileDialogAnswers files{path};

    entry(QStringLiteral("Sideload VIA JSON..."))->trigger();

    ASSERT_EQ(window.combobox_devices()->count(), 1);
    window.on_click_refresh();
    kelo::Keyboard* keyboard = window.autorefresh().current_device()->keyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->sideload());
    EXPECT_TRUE(window.keymap_editor()->valid());
}

} // namespace
