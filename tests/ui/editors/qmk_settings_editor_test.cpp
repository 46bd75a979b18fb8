#include "ui/editors/qmk_settings/qmk_settings.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"
#include "support/test_definitions.h"
#include "ui/editor_container.h"
#include "ui/editors/qmk_settings/setting_option.h"
#include "ui/support/editor_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <vector>

namespace {

using kelo::QmkSettings;
using kelo::sim::SimQmkSetting;
using kelo::test::EditorFixture;

// Setting ids of the settings definition the program ships: 1 is a bit field
// of four boolean rows (bits 0 to 3) on the page "Grave Escape"; 7 is a
// two-byte integer (0 to 10000) and 8 a bit field, both on "Tap-Hold".
constexpr int GRAVE_ESCAPE = 1;
constexpr int TAPPING_TERM = 7;
constexpr int TAP_HOLD = 8;

kelo::sim::SimOptions keyboard_with(std::vector<SimQmkSetting> settings, uint32_t kelo_protocol = 6)
{
    kelo::sim::SimOptions options;
    options.definition =
        QByteArray::fromStdString(kelo::test::grid_definition(1, 2, kelo::test::all_positions(1, 2)).dump());
    options.layers = 1;
    options.kelo_protocol = kelo_protocol;
    options.qmk_settings = std::move(settings);
    return options;
}

// Grave escape, tapping term and tap-hold options, and an id the program does not know.
kelo::sim::SimOptions three_settings()
{
    return keyboard_with({{GRAVE_ESCAPE, 1, 0}, {TAPPING_TERM, 2, 200}, {TAP_HOLD, 1, 0}, {300, 1, 9}});
}

// The settings writes the keyboard received, in order: qsid and the value bytes.
std::vector<std::pair<int, QByteArray>> writes(const kelo::sim::SimKeyboard& sim)
{
    std::vector<std::pair<int, QByteArray>> out;
    for (const auto& request : sim.request_log()) {
        const QByteArray& r = request.report;
        if (static_cast<uint8_t>(r[1]) == 0xFE && r[2] == 0x0B)
            out.emplace_back(static_cast<uint8_t>(r[3]) | static_cast<uint8_t>(r[4]) << 8, r.mid(5, 2));
    }
    return out;
}

std::vector<int> written_qsids(const kelo::sim::SimKeyboard& sim)
{
    std::vector<int> out;
    for (const auto& [qsid, value] : writes(sim))
        out.push_back(qsid);
    return out;
}

QStringList page_titles(const QmkSettings& editor)
{
    QStringList titles;
    for (int i = 0; i < editor.tabs_widget()->count(); ++i)
        titles << editor.tabs_widget()->tabText(i);
    return titles;
}

// The row of `qsid` (and `bit` for a bit field).
kelo::GenericOption& row(const QmkSettings& editor, int qsid, int bit = -1)
{
    for (const auto& rows : editor.tabs())
        for (const auto& option : rows) {
            auto* boolean = dynamic_cast<kelo::BooleanOption*>(option.get());
            if (option->qsid() == qsid && (!boolean || boolean->qsid_bit() == bit))
                return *option;
        }
    throw std::runtime_error("no such row");
}

QCheckBox* box(const QmkSettings& editor, int qsid, int bit)
{
    return dynamic_cast<kelo::BooleanOption&>(row(editor, qsid, bit)).check_box();
}

QSpinBox* spin(const QmkSettings& editor, int qsid)
{
    return dynamic_cast<kelo::IntegerOption&>(row(editor, qsid)).spin_box();
}

uint32_t sim_value(EditorFixture& fixture, int qsid)
{
    return fixture.sim().state().qmk_settings.entries.at(static_cast<uint16_t>(qsid)).value;
}

TEST(QmkSettingsEditor, ValidOnlyForSettingsFirmwareThatListsSome)
{
    struct Case {
        const char* what;
        kelo::sim::SimOptions options;
        bool valid;
    };
    const Case cases[] = {
        {"settings firmware", three_settings(), true},
        {"firmware before the settings commands", keyboard_with({{TAPPING_TERM, 2, 200}}, 3), false},
        {"settings firmware listing none", keyboard_with({}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture fixture(c.options);
        auto& editor = fixture.place(new QmkSettings());
        EXPECT_EQ(editor.valid(), c.valid);
        EXPECT_EQ(editor.tabs_widget()->count() > 0, c.valid);
    }
}

TEST(QmkSettingsEditor, PagesAndRowsFollowWhatTheKeyboardLists)
{
    EditorFixture fixture(three_settings());
    fixture.sim().clear_request_log();
    auto& editor = fixture.place(new QmkSettings());
    EXPECT_TRUE(fixture.sim().request_log().empty()) << "showing the tab reads nothing more from the keyboard";

    // The pages of the definition without a listed id ("Magic", "Host", ...) are left out.
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));
    ASSERT_EQ(editor.tabs().size(), 2u);
    EXPECT_EQ(editor.tabs()[0].size(), 4u);
    // Tap-Hold: the tapping term and the five tap-hold bits; quick tap term and tapping toggle are not listed.
    EXPECT_EQ(editor.tabs()[1].size(), 6u);
    EXPECT_EQ(spin(editor, TAPPING_TERM)->value(), 200);
    EXPECT_EQ(spin(editor, TAPPING_TERM)->minimum(), 0);
    EXPECT_EQ(spin(editor, TAPPING_TERM)->maximum(), 10000);
    EXPECT_FALSE(editor.save_button()->isEnabled());
    EXPECT_FALSE(editor.undo_button()->isEnabled());
}

// The tab is rebuilt for every selected keyboard, shown or not: a hidden one leaves its rows for its first
// showing, and then shows what the keyboard holds at that moment, changes made while it was hidden included.
TEST(QmkSettingsEditor, AHiddenTabBuildsItsRowsWhenFirstShown)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());
    const QPointer<QSpinBox> first = spin(editor, TAPPING_TERM);
    fixture.container().hide();
    fixture.sim().state().qmk_settings.entries.at(TAPPING_TERM).value = 321;
    fixture.keyboard().reload_settings();
    fixture.rebuild();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fixture.container().findChildren<QSpinBox*>(), QList<QSpinBox*>{first.data()})
        << "rows were built again for a hidden tab";

    fixture.container().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.container()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto spins = fixture.container().findChildren<QSpinBox*>();
    ASSERT_EQ(spins.size(), 1);
    EXPECT_EQ(spins[0]->value(), 321);
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));
    EXPECT_FALSE(editor.save_button()->isEnabled());

    // Asked for its values while hidden (as a save does), it builds them then.
    fixture.container().hide();
    fixture.rebuild();
    EXPECT_EQ(editor.prepare_settings().at(TAPPING_TERM), 321);
}

TEST(QmkSettingsEditor, TwoBitsOfOneSettingSendFiveAndSaveSendsEveryShownSetting)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());
    fixture.sim().clear_request_log();
    box(editor, GRAVE_ESCAPE, 0)->click();
    box(editor, GRAVE_ESCAPE, 2)->click();
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape*", "Tap-Hold"}));
    EXPECT_TRUE(editor.save_button()->isEnabled());
    EXPECT_TRUE(fixture.sim().request_log().empty()) << "edits wait for Save";

    editor.save_button()->click();

    // One write per shown setting, the unchanged ones included; the unknown id 300 is not shown.
    EXPECT_EQ(written_qsids(fixture.sim()), (std::vector<int>{GRAVE_ESCAPE, TAPPING_TERM, TAP_HOLD}));
    EXPECT_EQ(writes(fixture.sim()).front().second.at(0), 5);
    EXPECT_EQ(sim_value(fixture, GRAVE_ESCAPE), 5u);
    EXPECT_EQ(sim_value(fixture, TAPPING_TERM), 200u);
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));
    EXPECT_FALSE(editor.save_button()->isEnabled());
    EXPECT_FALSE(editor.undo_button()->isEnabled());
    EXPECT_TRUE(fixture.host.errors.empty());
}

TEST(QmkSettingsEditor, AnIntegerGoesOutInItsWidthLittleEndian)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());
    spin(editor, TAPPING_TERM)->setValue(300);
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold*"}));
    fixture.sim().clear_request_log();
    editor.save();
    const auto sent = writes(fixture.sim());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].first, TAPPING_TERM);
    EXPECT_EQ(sent[1].second, QByteArray::fromHex("2c01"));
    EXPECT_EQ(sim_value(fixture, TAPPING_TERM), 300u);
}

TEST(QmkSettingsEditor, UndoReadsTheKeyboardAgainAndDropsTheEdits)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());
    box(editor, TAP_HOLD, 4)->click();
    spin(editor, TAPPING_TERM)->setValue(999);
    // Meanwhile the keyboard's own value moved.
    fixture.sim().state().qmk_settings.entries.at(GRAVE_ESCAPE).value = 0b1000;
    fixture.sim().clear_request_log();
    editor.tabs_widget()->setCurrentIndex(1);

    editor.undo_button()->click();

    EXPECT_EQ(editor.tabs_widget()->currentIndex(), 1) << "the user stays on the page they were on";

    EXPECT_TRUE(writes(fixture.sim()).empty());
    EXPECT_FALSE(fixture.sim().request_log().empty());
    EXPECT_FALSE(box(editor, TAP_HOLD, 4)->isChecked());
    EXPECT_EQ(spin(editor, TAPPING_TERM)->value(), 200);
    EXPECT_TRUE(box(editor, GRAVE_ESCAPE, 3)->isChecked());
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));
    EXPECT_FALSE(editor.save_button()->isEnabled());
}

TEST(QmkSettingsEditor, ResetAsksFirstAndNoSendsNothing)
{
    struct Case {
        QMessageBox::StandardButton answer;
        uint32_t tapping_term_after;
    };
    for (const Case c : {Case{QMessageBox::No, 500}, Case{QMessageBox::Yes, 200}}) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        EditorFixture fixture(three_settings());
        auto& editor = fixture.place(new QmkSettings());
        fixture.sim().state().qmk_settings.entries.at(TAPPING_TERM).value = 500;
        fixture.sim().clear_request_log();
        fixture.boxes.add(c.answer);

        editor.reset_button()->click();

        ASSERT_EQ(fixture.boxes.texts(), QStringList{"Reset all settings to default values?"});
        EXPECT_EQ(fixture.boxes.shown().front().title, QString());
        // Enter does not reset anything.
        EXPECT_EQ(fixture.boxes.shown().front().default_button, QMessageBox::No);
        bool reset_sent = false;
        for (const auto& request : fixture.sim().request_log())
            reset_sent = reset_sent || (static_cast<uint8_t>(request.report[1]) == 0xFE && request.report[2] == 0x0C);
        EXPECT_EQ(reset_sent, c.answer == QMessageBox::Yes);
        if (c.answer == QMessageBox::No) {
            EXPECT_TRUE(fixture.sim().request_log().empty());
        }
        EXPECT_EQ(sim_value(fixture, TAPPING_TERM), c.tapping_term_after);
        // After Yes the tab shows the defaults the keyboard went back to; after No it was not read again.
        EXPECT_EQ(spin(editor, TAPPING_TERM)->value(), 200);
    }
}

TEST(QmkSettingsEditor, ASettingWhoseReadFailedShowsANoteAndIsNeverSaved)
{
    kelo::sim::SimOptions options = three_settings();
    EditorFixture fixture(options);
    fixture.sim().state().qmk_settings.failing_reads = {TAPPING_TERM};
    fixture.reopen();
    auto& editor = fixture.place(new QmkSettings());

    kelo::GenericOption& term = row(editor, TAPPING_TERM);
    EXPECT_FALSE(term.has_value());
    EXPECT_TRUE(term.unread_note()->isVisibleTo(editor.tabs_widget()->widget(1)));
    EXPECT_FALSE(spin(editor, TAPPING_TERM)->isVisibleTo(editor.tabs_widget()->widget(1)));
    EXPECT_TRUE(term.label()->isVisibleTo(editor.tabs_widget()->widget(1)));
    EXPECT_EQ(editor.prepare_settings().count(TAPPING_TERM), 0u);
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));

    box(editor, TAP_HOLD, 0)->click();
    fixture.sim().clear_request_log();
    editor.save();
    EXPECT_EQ(written_qsids(fixture.sim()), (std::vector<int>{GRAVE_ESCAPE, TAP_HOLD}));
    EXPECT_EQ(sim_value(fixture, TAPPING_TERM), 200u) << "no made-up value reached the keyboard";
}

TEST(QmkSettingsEditor, AFailedSaveShowsTheErrorAndWhatTheKeyboardHolds)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());

    // Refused: the keyboard no longer has the grave escape setting when Save writes it.
    box(editor, GRAVE_ESCAPE, 1)->click();
    spin(editor, TAPPING_TERM)->setValue(250);
    fixture.sim().state().qmk_settings.entries.erase(GRAVE_ESCAPE);
    editor.save();
    ASSERT_EQ(fixture.host.errors.size(), 1u);
    EXPECT_TRUE(fixture.host.errors[0].contains("refused")) << fixture.host.errors[0].toStdString();
    // Read again: the page of the setting the keyboard dropped is gone, the one it took is shown as saved.
    EXPECT_EQ(page_titles(editor), (QStringList{"Tap-Hold"}));
    EXPECT_EQ(spin(editor, TAPPING_TERM)->value(), 250);
    EXPECT_EQ(fixture.keyboard().qmk_settings().settings().count(GRAVE_ESCAPE), 0u);

    // No answer at all: neither the write nor the read back gets through.
    spin(editor, TAPPING_TERM)->setValue(400);
    fixture.sim().faults().never_answer = true;
    editor.save();
    fixture.sim().faults().never_answer = false;
    ASSERT_EQ(fixture.host.errors.size(), 2u);
    EXPECT_TRUE(editor.failure_label()->isVisibleTo(editor.parentWidget()));
    // What the keyboard holds is unknown, so no value is shown.
    EXPECT_EQ(editor.tabs_widget()->count(), 0);
    EXPECT_TRUE(editor.undo_button()->isEnabled());

    editor.undo_button()->click();
    EXPECT_FALSE(editor.failure_label()->isVisibleTo(editor.parentWidget()));
    EXPECT_EQ(page_titles(editor), (QStringList{"Tap-Hold"}));
    // The write reached the keyboard; only its answer was lost.
    EXPECT_EQ(spin(editor, TAPPING_TERM)->value(), 400);
    EXPECT_EQ(fixture.host.errors.size(), 2u);
}

} // namespace

namespace {

// Puts the settings definition the program ships back in place when a test that replaced it ends.
class ShippedDefinitionAfterwards {
public:
    ~ShippedDefinitionAfterwards()
    {
        kelo::QmkSettingsDefinition::initialize(QStringLiteral(KELO_SOURCE_DIR "/resources/qmk_settings.json"));
    }
};

TEST(QmkSettingsEditor, AFieldOfAnotherTypeFailsWhenItsPageIsBuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("qmk_settings.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"tabs": [{"name": "Odd", "fields": [
        {"qsid": 7, "type": "integer", "title": "Term", "min": 0, "max": 10000, "width": 2},
        {"qsid": 99, "type": "text", "title": "Words"}]}]})");
    file.close();
    const ShippedDefinitionAfterwards restore;
    kelo::QmkSettingsDefinition::initialize(file.fileName());

    // Only the known setting is listed: the page builds.
    EditorFixture fine(keyboard_with({{TAPPING_TERM, 2, 200}}));
    auto& editor = fine.place(new QmkSettings());
    EXPECT_EQ(page_titles(editor), QStringList{"Odd"});

    // The odd field's setting is listed too (its value cannot be read, or the keyboard would not even open):
    // building its row fails, naming the field.
    fine.sim().state().qmk_settings.entries[99] = {1, 0, 0};
    fine.sim().state().qmk_settings.failing_reads = {99};
    try {
        fine.reopen();
        ADD_FAILURE() << "the page was built";
    } catch (const kelo::Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("unsupported field type: ")) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Words")) << e.what();
    }
}

} // namespace

namespace {

TEST(QmkSettingsEditor, AResetWithoutAnswerShowsTheErrorAndNoValues)
{
    EditorFixture fixture(three_settings());
    auto& editor = fixture.place(new QmkSettings());
    fixture.boxes.add(QMessageBox::Yes);
    fixture.sim().faults().never_answer = true;
    editor.reset();
    fixture.sim().faults().never_answer = false;

    ASSERT_EQ(fixture.host.errors.size(), 1u);
    EXPECT_TRUE(fixture.host.errors[0].contains("as well")) << fixture.host.errors[0].toStdString();
    EXPECT_EQ(editor.tabs_widget()->count(), 0);
    EXPECT_TRUE(editor.failure_label()->isVisibleTo(editor.parentWidget()));
    // The keyboard did get the reset; reading again shows its defaults.
    editor.reload_settings();
    EXPECT_EQ(page_titles(editor), (QStringList{"Grave Escape", "Tap-Hold"}));
    EXPECT_EQ(fixture.host.errors.size(), 1u);
}

} // namespace
