/*
 * Draws cheat sheets from a simulated keyboard and reads them back with the poppler tools, so the
 * checks are on the text and page sizes a PDF reader finds. The fixture opens a keyboard with four
 * layers and empty entry tables; a test changes it, write() saves the PDF to one fixed path, and
 * page_text() reads pages from that path. write() therefore has to come before page_text(), and a
 * second write() replaces the sheet of the first. The last test looks at the pixels of a single
 * layer's image and needs no PDF.
 */
#include "core/macro/macro_action.h"
#include "core/protocol/keyboard.h"
#include "support/sim_connection.h"
#include "support/test_data.h"
#include "support/test_definitions.h"
#include "ui/export/cheat_sheet.h"
#include "ui/support/pdf_tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kelo {
namespace {

using test::run_pdf_tool;

class CheatSheet : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty()) << "poppler-utils (scripts/setup)";
        sim::SimOptions options;
        options.definition =
            QByteArray::fromStdString(test::grid_definition(2, 3, test::all_positions(2, 3), true, 1).dump());
        options.layers = 4;
        options.unlocked = true;
        // Empty tables: only the entries a test sets are set.
        options.dynamic.tap_dance.resize(4);
        options.dynamic.combo.resize(4);
        options.dynamic.key_override.resize(4);
        // keyboard_ talks through this connection, so link_ is made first and, being declared
        // first, destroyed last.
        link_ = std::make_unique<test::SimConnection>(options);
        keyboard_ = link_->open();
    }

    // Writes the PDF and answers the number of pages pdfinfo finds.
    int write(QPageSize::PageSizeId size, int* counted)
    {
        // cheat_sheet_pdf reports its own page count through `counted`, while the return value
        // comes from pdfinfo; a test can hold the two against each other. The answer is -1 when
        // the file cannot be written whole or pdfinfo prints no page count.
        const QByteArray pdf = cheat_sheet_pdf(*keyboard_, QStringLiteral("Grid"), size, counted);
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return -1;
        // pdfinfo is another process: what is still buffered here has to reach the file before it
        // reads.
        file.close();
        const QString info = run_pdf_tool(QStringLiteral("pdfinfo"), {path()});
        const qsizetype at = info.indexOf(QLatin1String("Pages:"));
        // 6 is the length of "Pages:", so the number is what is left of that line.
        return at < 0 ? -1 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    }
    QString page_text(int page) const
    {
        return run_pdf_tool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                             QStringLiteral("-layout"), path(), QStringLiteral("-")});
    }
    QString path() const { return dir_.filePath(QStringLiteral("sheet.pdf")); }

    QTemporaryDir dir_;
    std::unique_ptr<test::SimConnection> link_;
    std::unique_ptr<Keyboard> keyboard_;
};

// Layer 1 all KC_TRNS and layer 2 all KC_NO (encoders too) are left out; layers 0 and 3 get a page each, with the
// legends the keymap shows (a masked key with its inner key, a tap-hold key with both, encoder turns); then one
// page for each kind of entry that is set, in their text forms.
TEST_F(CheatSheet, APageForEveryLayerThatIsNotEmptyThenTheEntriesThatAreSet)
{
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            keyboard_->set_key(1, row, col, QStringLiteral("KC_TRNS"));
            keyboard_->set_key(2, row, col, QStringLiteral("KC_NO"));
        }
    }
    // One direction transparent and the other KC_NO: a mix of the two still leaves layer 1 empty.
    keyboard_->set_encoder(1, 0, 0, QStringLiteral("KC_TRNS"));
    keyboard_->set_encoder(1, 0, 1, QStringLiteral("KC_NO"));
    keyboard_->set_encoder(2, 0, 0, QStringLiteral("KC_NO"));
    keyboard_->set_encoder(2, 0, 1, QStringLiteral("KC_NO"));
    keyboard_->set_key(3, 0, 0, QStringLiteral("LSFT(KC_Q)"));
    keyboard_->set_key(3, 0, 1, QStringLiteral("LT(2,KC_W)"));
    // A transparent key among set ones does not take the page away from layer 3.
    keyboard_->set_key(3, 0, 2, QStringLiteral("KC_TRNS"));
    keyboard_->set_encoder(3, 0, 0, QStringLiteral("KC_VOLU"));
    keyboard_->set_encoder(3, 0, 1, QStringLiteral("KC_VOLD"));

    // One element for each macro the keyboard has. All but macro 1 stay empty and must not be
    // printed, which the check for "M0:" covers.
    std::vector<Macro> macros(static_cast<size_t>(keyboard_->macros().macro_count()));
    macros[1] = {ActionText(QStringLiteral("hello cheat sheet"))};
    keyboard_->set_macro(keyboard_->macros().macros_serialize(macros));
    TapDanceEntry dance;
    dance.on_tap = QStringLiteral("KC_ESC");
    dance.on_hold = QStringLiteral("KC_LCTL");
    dance.tapping_term = 180;
    // Entry 2 of four is set, so the sheet has to print the entry's own index, TD(2), and not its
    // place among the printed ones.
    keyboard_->tap_dance_set(2, dance);
    ComboEntry combo;
    combo.keys[0] = QStringLiteral("KC_J");
    combo.keys[1] = QStringLiteral("KC_K");
    combo.output = QStringLiteral("KC_ESC");
    keyboard_->combo_set(0, combo);
    KeyOverrideEntry override_entry;
    override_entry.trigger = QStringLiteral("KC_BSPC");
    override_entry.replacement = QStringLiteral("KC_DEL");
    override_entry.trigger_mods = 0x02;
    // One bit for each layer: 0x9 is binary 1001, bits 0 and 3, printed as "layers 0, 3".
    override_entry.layers = 0x9;
    override_entry.options.enabled = true;
    keyboard_->key_override_set(1, override_entry);
    // What the sheet shows is what a keyboard opened afresh reads back.
    keyboard_ = link_->open();

    int counted = 0;
    // Two layers, then macros, tap dances, combos and key overrides with a page each: 2 + 4 = 6.
    ASSERT_EQ(write(QPageSize::A4, &counted), 6);
    EXPECT_EQ(counted, 6);
    const QString first = page_text(1);
    EXPECT_TRUE(first.contains(QStringLiteral("Grid \u2014 layer 0"))) << first.toStdString();
    const QString second = page_text(2);
    EXPECT_TRUE(second.contains(QStringLiteral("Grid \u2014 layer 3"))) << second.toStdString();
    for (const char* legend : {"LSft", "Q", "LT 2", "W", "Vol"})
        EXPECT_TRUE(second.contains(QLatin1String(legend))) << legend << "\n" << second.toStdString();

    const QString macros_page = page_text(3);
    EXPECT_TRUE(macros_page.contains(QLatin1String("Macros")));
    EXPECT_TRUE(macros_page.contains(QLatin1String("M1: [[\"text\", \"hello cheat sheet\"]]")))
        << macros_page.toStdString();
    EXPECT_FALSE(macros_page.contains(QLatin1String("M0:")));
    const QString dance_page = page_text(4);
    // The keys were set as KC_ESC and KC_LCTL and come back as KC_ESCAPE and KC_LCTRL. The double
    // tap was not set and reads KC_NO.
    EXPECT_TRUE(dance_page.contains(QLatin1String("TD(2): tap KC_ESCAPE, hold KC_LCTRL, double tap KC_NO")))
        << dance_page.toStdString();
    EXPECT_TRUE(dance_page.contains(QLatin1String("tapping term 180 ms")));
    EXPECT_FALSE(dance_page.contains(QLatin1String("TD(0)")));
    const QString combo_page = page_text(5);
    EXPECT_TRUE(combo_page.contains(QLatin1String("Combo 0: KC_J + KC_K -> KC_ESCAPE"))) << combo_page.toStdString();
    const QString override_page = page_text(6);
    EXPECT_TRUE(override_page.contains(QLatin1String("Override 1: KC_BSPACE with mods 0x02 -> KC_DELETE; layers 0, 3")))
        << override_page.toStdString();

    // The layers left out must not turn up on any of the six pages, the pages of entries included.
    for (int page = 1; page <= 6; ++page) {
        const QString text = page_text(page);
        EXPECT_FALSE(text.contains(QLatin1String("layer 1")) || text.contains(QLatin1String("layer 2"))) << page;
    }
}

// A keyboard without entries prints only its layers; the page size is the one asked for, in landscape.
TEST_F(CheatSheet, OnlyLayersWithoutEntriesAndThePageSizeAsked)
{
    for (const auto& [size, expected] : {std::pair{QPageSize::A4, "(A4)"}, std::pair{QPageSize::Letter, "(letter)"}}) {
        int counted = 0;
        // The keymap is as the simulator starts with it, so none of the four layers is empty and
        // each gets its page.
        EXPECT_EQ(write(size, &counted), 4);
        const QString info = run_pdf_tool(QStringLiteral("pdfinfo"), {path()});
        EXPECT_TRUE(info.contains(QLatin1String(expected))) << info.toStdString();
    }
}

TEST_F(CheatSheet, ALayerImageIsTheKeyboardOnWhite)
{
    const QImage image = layer_image(*keyboard_, 0, 2);
    ASSERT_FALSE(image.isNull());
    // The corner lies outside the drawn keys and shows the bare background.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // Looks at every second pixel in both directions and counts those with a lightness below 100
    // of 255. A blank white image would give 0.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    EXPECT_GT(dark, 0) << "outlines and legends";
}

} // namespace
} // namespace kelo
