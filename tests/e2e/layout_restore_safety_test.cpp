// Restores that must not lose or corrupt what the keyboard holds: members a
// file lacks, keycodes and macros the keyboard cannot take as they stand, a
// full disk under the automatic backup, and a restore that stops half-way.

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_backup.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/util/error.h"
#include "support/file_size_limit.h"
#include "support/firmware_state.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kelo {
namespace {

using test::differing_sections;
using test::FirmwareState;
using test::SimConnection;
using Json = nlohmann::ordered_json;

// These names must match the ones differing_sections returns, since the tests compare whole sets.
// A section that fails to change is reported just like one that changes when it should not.
const std::set<std::string> ALL_SECTIONS = {"layout",    "encoder_layout", "layout_options", "macro",
                                            "tap_dance", "combo",          "key_override",   "settings"};

// A keyboard that holds something in every section a layout file restores:
// keys, an encoder, layout options, three macros, two entries of each
// dynamic table and the default QMK settings.
sim::SimOptions full_state_options()
{
    sim::SimOptions options;
    options.definition =
        QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true, 1).dump());
    options.layers = 2;
    options.layout_options = 1;
    options.macro_count = 3;
    options.macro_memory = 64;
    // "hi", a tap of KC_A, "yo".
    options.macro_buffer = QByteArray::fromHex("68690001010400796f00");
    // A zero byte ends each macro: 68 69 00, then 01 01 04 00, then 79 6f 00. That makes ten
    // bytes, the length the missing-member test compares with zeros.
    options.dynamic = sim::dynamic_entries_pattern(2, 2, 2);
    options.unlocked = true;
    return options;
}

// The keyboard's own layout with a new value in every section.
Json everything_changed(const Keyboard& keyboard)
{
    // Starting from the keyboard's own saved file keeps the shape right, so a restore of the
    // result finds a place for every entry.
    Json document = Json::parse(save_layout(keyboard).toStdString());
    for (Json& layer : document["layout"]) {
        for (Json& row : layer) {
            for (Json& entry : row) {
                // Strings are keycodes; an entry of another type is put back as it was saved.
                entry = entry.is_string() ? Json("KC_Z") : entry;
            }
        }
    }
    for (Json& layer : document["encoder_layout"]) {
        for (Json& pair : layer) {
            pair = Json::array({"KC_VOLU", "KC_VOLD"});
        }
    }
    document["layout_options"] = 2;
    document["macro"] = Json::parse(R"([[["text", "new"]], [], [["tap", "KC_B"]]])");
    for (Json& entry : document["tap_dance"]) {
        entry[4] = 250;
    }
    for (Json& entry : document["combo"]) {
        entry[4] = "KC_ENTER";
    }
    for (Json& entry : document["key_override"]) {
        entry["replacement"] = "KC_Z";
    }
    for (auto member : document["settings"].items()) {
        // Flipping the lowest bit gives a different value that still fits the setting, such as 200
        // to 201 or 1 to 0. value() refers to the element inside the document, so this writes
        // through the loop's copy of member.
        member.value() = member.value().get<int64_t>() ^ 1;
    }
    return document;
}

// One case of a file that lacks a section. change edits a document in which all sections are new,
// so whatever stays the same on the keyboard is due to this edit.
struct MissingMember {
    const char* name;
    std::function<void(Json&)> change;
    // The section the change must leave as the keyboard holds it.
    const char* kept;
};

class LayoutFileMissingMember : public testing::TestWithParam<MissingMember> {};

// One section of the document is damaged, and the sections that differ after the restore must be
// all the others. The whole set is compared, which shows both that the damaged section survived
// and that it did not stop the rest.
TEST_P(LayoutFileMissingMember, LeavesItsSectionAloneAndRestoresTheRest)
{
    SimConnection link(full_state_options());
    auto keyboard = link.open();
    const FirmwareState before(link.sim->state());
    // A section that is already empty would look untouched even if the restore had wiped it, so
    // the macros and settings must hold something first.
    ASSERT_FALSE(before.macro_buffer.startsWith(QByteArray(10, '\0')));
    ASSERT_FALSE(before.settings.empty());
    Json document = everything_changed(*keyboard);
    GetParam().change(document);

    restore_layout(*keyboard, QByteArray::fromStdString(document.dump()));

    std::set<std::string> expected = ALL_SECTIONS;
    // NothingMissing has an empty kept, which is no section's name, so erase removes nothing and
    // all eight sections must change.
    expected.erase(GetParam().kept);
    EXPECT_EQ(differing_sections(before, FirmwareState(link.sim->state())), expected);
}

// Lacking a section takes several forms: the member erased, macro of the wrong type, -1 for the
// layout options, and an empty list for keys or encoders. For those last two an empty list means
// nothing to restore, not keys to clear. The names become part of the test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutFileMissingMember,
    testing::Values(MissingMember{"NothingMissing", [](Json&) {}, ""},
                    MissingMember{"NoMacro", [](Json& d) { d.erase("macro"); }, "macro"},
                    MissingMember{"MacroNotAList", [](Json& d) { d["macro"] = "hi"; }, "macro"},
                    MissingMember{"MacroAnObject", [](Json& d) { d["macro"] = Json::object(); }, "macro"},
                    MissingMember{"NoTapDance", [](Json& d) { d.erase("tap_dance"); }, "tap_dance"},
                    MissingMember{"NoCombo", [](Json& d) { d.erase("combo"); }, "combo"},
                    MissingMember{"NoKeyOverride", [](Json& d) { d.erase("key_override"); }, "key_override"},
                    MissingMember{"NoSettings", [](Json& d) { d.erase("settings"); }, "settings"},
                    MissingMember{"NoLayoutOptions", [](Json& d) { d["layout_options"] = -1; }, "layout_options"},
                    MissingMember{"NoEncoders", [](Json& d) { d["encoder_layout"] = Json::array(); }, "encoder_layout"},
                    MissingMember{"NoKeys", [](Json& d) { d["layout"] = Json::array(); }, "layout"}),
    [](const testing::TestParamInfo<MissingMember>& info) { return std::string(info.param.name); });

TEST(LayoutFileNotices, AFileJustSavedIsTakenAsItStands)
{
    SimConnection link(full_state_options());
    auto keyboard = link.open();
    const QByteArray file = save_layout(*keyboard);

    EXPECT_EQ(layout_restore_notices(*keyboard, parse_layout_file(file)), QStringList{});
}

TEST(LayoutFileNotices, ListEverythingNotTakenAsItStandsBeforeTheFirstWrite)
{
    SimConnection link(full_state_options());
    auto keyboard = link.open();
    // The keyboard has two layers of two rows by three columns. KC_D would be a fourth column and
    // KC_A a third layer, which makes the two keys left out. The fourth tap dance entry is also
    // beyond the two the keyboard holds, but its four keycodes are all KC_NO and it is not
    // counted, so the notice speaks of one entry.
    const Json document = Json::parse(R"j({
        "layout": [[["KC_DOES_NOT_EXIST", "0x10000", "LCTL(KC_NOPE)"], ["KC_ESC", "KC_B", "KC_C", "KC_D"]],
                   [],
                   [["KC_A"]]],
        "encoder_layout": [], "layout_options": -1,
        "macro": [[["text", "0123456789012345678901234567890123456789012345678901234567890123456789"]],
                  [["tap", "KC_A", "KC_NOPE"], ["beep"]], [], [["text", "x"]]],
        "tap_dance": [["KC_NOPE2", "KC_1", "KC_NO", "KC_NO", 200], ["KC_B", "KC_2", "KC_NO", "KC_NO", 200],
                      ["KC_X", "KC_NO", "KC_NO", "KC_NO", 200], ["KC_NO", "KC_NO", "KC_NO", "KC_NO", 200]],
        "settings": {"999": 1}})j");
    // The 76 bytes are those of the three macros the keyboard has slots for: 70 digits and the
    // ending zero make 71, the tap of KC_A left in macro 1 makes 4, and the empty macro 2 makes 1.
    // With 64 bytes of memory the cut falls inside macro 0.
    const QStringList expected = {
        R"j(layout[0][0][0]: "KC_DOES_NOT_EXIST" is not a keycode of this keyboard; written as KC_NO)j",
        R"j(layout[0][0][1]: "0x10000" is not a keycode of this keyboard; written as KC_NO)j",
        R"j(layout[0][0][2]: "LCTL(KC_NOPE)" is not a keycode of this keyboard; written as KC_NO)j",
        "layout: 2 keys at positions (layer, row, column) this keyboard does not have; left out",
        "macro[1]: 1 actions of unknown kinds left out",
        R"j(macro[1]: "KC_NOPE" is not a keycode of this keyboard; left out)j",
        "macro: this keyboard holds 3 macros; 1 more macros of the file (from macro 3 on) left out",
        "macro: the macros take 76 bytes and this keyboard holds 64; they are cut there: macro 0 loses its end and "
        "the macros after it are lost",
        R"j(tap_dance[0][0]: "KC_NOPE2" is not a keycode of this keyboard; written as KC_NO)j",
        "tap_dance: this keyboard holds 2 entries; 1 more entries of the file (from entry 2 on) left out",
        "settings: 1 settings this keyboard does not have left out (ids 999)"};
    link.sim->clear_request_log();

    EXPECT_EQ(layout_restore_notices(*keyboard, document), expected);
    EXPECT_EQ(link.sim->request_count(), 0u) << "the check writes nothing";

    restore_layout_document(*keyboard, document);
    const auto& state = link.sim->state();
    // Keys are stored row after row: the three unknown ones became 0, and index 3 is the first key
    // of row 1, KC_ESC, which is 0x29.
    EXPECT_EQ(std::vector<uint16_t>(state.keymap.begin(), state.keymap.begin() + 4),
              (std::vector<uint16_t>{0, 0, 0, 0x29}));
    // The first 64 of the 70 digits fill the memory, which leaves no room for the zero that ends a
    // macro.
    EXPECT_EQ(state.macro_buffer, QByteArray("0123456789").repeated(7).left(64));
    EXPECT_EQ(state.dynamic.tap_dance[0].on_tap, 0);
    EXPECT_EQ(keyboard->tap_dance().entries()[1].on_tap, "KC_B");
}

TEST(LayoutFileRestore, AKeycodeTheNumberingLacksStopsNothingHalfWay)
{
    SimConnection link(full_state_options());
    auto keyboard = link.open();
    // A name the registry holds and the keycode table in force cannot number
    // (one left behind by another keyboard).
    Keycode::create(QStringLiteral("KC_UNNUMBERED"), QStringLiteral("?"));
    Json document = everything_changed(*keyboard);
    document["tap_dance"][1][0] = "KC_UNNUMBERED";
    // Dropping the unnumbered key leaves a tap of KC_C, so the macro section still changes, as the
    // check for all sections below needs.
    document["macro"][0] = Json::parse(R"([["tap", "KC_UNNUMBERED", "KC_C"]])");
    const FirmwareState before(link.sim->state());

    const QStringList notices = layout_restore_notices(*keyboard, document);
    EXPECT_NO_THROW(restore_layout_document(*keyboard, document));

    EXPECT_EQ(differing_sections(before, FirmwareState(link.sim->state())), ALL_SECTIONS);
    EXPECT_EQ(link.sim->state().dynamic.tap_dance[1].on_tap, 0);
    EXPECT_EQ(notices, (QStringList{R"(macro[0]: "KC_UNNUMBERED" is not a keycode of this keyboard; left out)",
                                    R"(tap_dance[1][0]: "KC_UNNUMBERED" is not a keycode of this keyboard; written )"
                                    R"(as KC_NO)"}));
    // KC_UNNUMBERED went into a registry that outlives this test, so it must be gone before
    // another one runs. The checks above are EXPECT ones, which do not return early and so cannot
    // skip this line.
    reset_keycode_registry();
}

// The parameter is the fraction of the backup's size that can still be written: with 0.5 the write
// fails half-way through the file.
class LayoutFileFullDisk : public testing::TestWithParam<double> {};

TEST_P(LayoutFileFullDisk, StopsTheRestoreBeforeAnyWriteAndSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimConnection link(full_state_options());
    auto keyboard = link.open();
    const Json document = everything_changed(*keyboard);
    const FirmwareState before(link.sim->state());
    const auto room = static_cast<rlim_t>(static_cast<double>(save_layout(*keyboard).size()) * GetParam());
    link.sim->clear_request_log();

    try {
        // The limit lives in the try block, so the exception destroys it before the handler runs,
        // and the checks below work without it.
        test::ScopedFileSizeLimit full(room);
        restore_layout_with_backup(*keyboard, document, QStringLiteral("Grid"), {}, folder.path());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("the automatic backup could not be saved, so nothing was written to the "
                                           "keyboard: cannot write " +
                                           folder.path()))
            << e.message().toStdString();
    }

    EXPECT_TRUE(FirmwareState(link.sim->state()) == before);
    // The keyboard was read again, and nothing was written to it.
    for (const auto& request : link.sim->request_log())
        EXPECT_TRUE(test::is_read_request(request.report.mid(1))) << request.report.toHex().toStdString();
    // Hidden files are listed too, so a partly written file under a dot name would also be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "no cut backup is left";
}

// No room at all, and room for half of the backup.
INSTANTIATE_TEST_SUITE_P(Room, LayoutFileFullDisk, testing::Values(0.0, 0.5));

TEST(LayoutFileBackup, IsReadableByTheUserOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimConnection link(full_state_options());
    auto keyboard = link.open();

    const QString path = save_automatic_backup(*keyboard, QStringLiteral("Grid"), folder.path());

    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
}

TEST(LayoutFileBackup, AnUnchangedLayoutAddsNoBackupAndEachKeyboardKeepsItsOwnTwenty)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto first_options = full_state_options();
    first_options.keyboard_id = 1;
    SimConnection first_link(first_options);
    auto first = first_link.open();
    auto second_options = full_state_options();
    // Both keyboards use the name Grid and the same folder, so the differing id is what separates
    // their backups.
    second_options.keyboard_id = 2;
    SimConnection second_link(second_options);
    auto second = second_link.open();

    const QString oldest_of_second = save_automatic_backup(*second, QStringLiteral("Grid"), folder.path());
    // Retrying: the same layout gives the same backup.
    EXPECT_EQ(save_automatic_backup(*second, QStringLiteral("Grid"), folder.path()), oldest_of_second);

    QStringList of_first;
    for (int i = 0; i < AUTOMATIC_BACKUPS_KEPT + 3; ++i) {
        // Alternating two keys makes each layout differ from the one saved just before. The
        // layouts at i = 0 and i = 2 are equal, yet each needs a file of its own, so an equal
        // older backup is not reused.
        first->set_key(0, 0, 0, i % 2 ? QStringLiteral("KC_B") : QStringLiteral("KC_C"));
        of_first << save_automatic_backup(*first, QStringLiteral("Grid"), folder.path());
    }

    EXPECT_EQ(std::set<QString>(of_first.begin(), of_first.end()).size(), static_cast<size_t>(of_first.size()))
        << "every changed layout has its own backup";
    for (int i = 0; i < of_first.size(); ++i) {
        // Three more were saved than are kept, so the first three files are gone and the rest
        // remain.
        EXPECT_EQ(QFile::exists(of_first[i]), i >= 3) << of_first[i].toStdString();
    }
    EXPECT_TRUE(QFile::exists(oldest_of_second)) << "another keyboard's backups do not count";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), AUTOMATIC_BACKUPS_KEPT + 1);
}

} // namespace
} // namespace kelo
