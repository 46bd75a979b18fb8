/*
 * Draws a keyboard's layers and lists its macros, tap dances, combos and key overrides as a PDF,
 * or draws one layer into an image. Both ways put the keyboard's keycode registry in force, then
 * build one LayerDrawing, a keyboard widget that is relabelled for a layer and painted through the
 * caller's painter. In the PDF the layer loop and TextPages share one page counter, which tells
 * either of them whether a new page must be asked for. The text comes from functions that return
 * an empty list when nothing is set, and such a section gets no page.
 */
#include "ui/export/cheat_sheet.h"

#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_keymap_json.h"
#include "core/util/error.h"
#include "ui/editors/macro/macro_text_form.h"
#include "ui/widgets/display_keycode.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/layout_choices.h"

#include <QBuffer>
#include <QFontInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>

#include <algorithm>
#include <functional>

namespace kelo {

namespace {

const QString NO_KEY = QStringLiteral("KC_NO");

// The variants the keyboard's layout options choose, as the layout editor would show them.
class ChosenVariants : public LayoutChoices {
public:
    // The choices are worked out once, here; a later change of the layout options does not reach
    // this object.
    explicit ChosenVariants(const Keyboard& keyboard)
        : choices_(layout_option_choices(layout_option_widths(keyboard), keyboard.layout_options()))
    {
    }
    int get_choice(int index) const override
    {
        // An index outside the list gives 0: with two choices, index 1 reads the second, while 2
        // and -1 both give 0.
        return index >= 0 && static_cast<size_t>(index) < choices_.size() ? choices_[static_cast<size_t>(index)] : 0;
    }

private:
    std::vector<int> choices_;
};

// Black on white, for paper and for printers without colour: white caps outlined in black, black legends.
QPalette print_palette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, Qt::lightGray);
    return palette;
}

QPen print_outline()
{
    // The width is in the drawing's units, so it grows with the painter's scale: at a scale of 5
    // the pen is 4 device pixels wide.
    QPen pen(Qt::black);
    pen.setWidthF(0.8);
    return pen;
}

// The keyboard drawn with the legends of one layer.
class LayerDrawing {
public:
    explicit LayerDrawing(const Keyboard& keyboard) : keyboard_(keyboard), choices_(keyboard), view_(&choices_)
    {
        view_.set_enabled(false);
        // Key sizes follow the screen font in pixels; a page measures points at its own resolution, so the legends
        // keep their size against the caps only in pixels.
        QFont font = view_.font();
        // QFont::pixelSize() is -1 for a font set in points, so the size is taken from QFontInfo,
        // which resolves it.
        font.setPixelSize(QFontInfo(font).pixelSize());
        view_.setFont(font);
        // Encoders are handed over only when the keymap holds codes for them.
        view_.set_keys(keyboard.keys(), keyboard.encoder_layout().empty() ? std::vector<Key>() : keyboard.encoders());
        view_.update_layout();
    }

    QSize size() const { return view_.sizeHint(); }

    // Draws `layer` with the painter's current transformation, the drawing's size in its units.
    void paint(QPainter& painter, int layer)
    {
        // Every key is given its code again on each call, so one drawing serves layer after layer;
        // a key without a code on this layer gets an empty string.
        for (KeyWidget* key : view_.widgets())
            display_keycode(*key, keycode_of(keyboard_, layer, key->desc()).value_or(QString()));
        view_.paint_keys(painter, print_palette(), print_outline());
    }

private:
    const Keyboard& keyboard_;
    // Declared before view_, which keeps being handed its address: members are built in this order
    // and destroyed in reverse, so the choices outlive the view.
    ChosenVariants choices_;
    KeyboardWidget view_;
};

bool is_unset(const QString& code)
{
    // Only KC_NO counts as unset here; KC_TRNS, which layer_is_empty() also passes over, counts as
    // set in the text lists.
    return code == NO_KEY;
}

// Lines of text that run over as many pages as they need, each section on a page of its own.
class TextPages {
public:
    TextPages(QPainter& painter, QPdfWriter& writer, int& pages) : painter_(painter), writer_(writer), pages_(pages) {}

    void section(const QString& heading, const QStringList& lines)
    {
        if (lines.isEmpty())
            return;
        new_page();
        painter_.setFont(heading_font());
        write_line(heading, heading_font());
        y_ += line_height(body_font()) / 2;
        for (const QString& line : lines)
            write_line(line, body_font());
    }

private:
    QFont heading_font() const
    {
        QFont font;
        font.setPointSizeF(16);
        font.setBold(true);
        return font;
    }
    QFont body_font() const
    {
        QFont font;
        font.setPointSizeF(10);
        return font;
    }
    // Measured against the writer, not the screen, so that points become page pixels: at 300 dots
    // per inch, 10 points are about 42 pixels.
    int line_height(const QFont& font) const { return QFontMetrics(font, &writer_).lineSpacing(); }

    void write_line(const QString& text, const QFont& font)
    {
        // The font must be set before measuring, because boundingRect() uses the painter's current
        // one.
        painter_.setFont(font);
        const QRect area(0, 0, painter_.viewport().width(), painter_.viewport().height());
        const QRect needed = painter_.boundingRect(QRect(0, 0, area.width(), area.height()), Qt::TextWordWrap, text);
        // A line that would cross the bottom moves to a new page whole. On a page 2000 high with
        // y_ at 1950, a height of 50 still fits and 51 does not. new_page() resets y_, so the
        // drawing has to come after this test.
        if (y_ + needed.height() > area.height())
            new_page();
        painter_.drawText(QRect(0, y_, area.width(), needed.height()), Qt::TextWordWrap, text);
        y_ += needed.height();
    }

    void new_page()
    {
        // The writer already stands on its first page when painting begins, so the first page is
        // only counted, not asked for.
        if (pages_ > 0)
            writer_.newPage();
        ++pages_;
        y_ = 0;
    }

    QPainter& painter_;
    QPdfWriter& writer_;
    int& pages_;
    // Where the next line starts, in page pixels from the top of the current page.
    int y_ = 0;
};

QStringList macro_lines(const Keyboard& keyboard)
{
    QStringList lines;
    const std::vector<Macro> macros = keyboard.macros().macros_deserialize(keyboard.macros().macro());
    for (size_t i = 0; i < macros.size(); ++i) {
        // Skipped macros keep their numbers: if only the second of three is empty, the lines read
        // M0 and M2.
        if (!macros[i].empty())
            lines << QStringLiteral("M%1: %2").arg(i).arg(macro_to_text(macros[i]));
    }
    return lines;
}

QStringList tap_dance_lines(const Keyboard& keyboard)
{
    QStringList lines;
    const auto& entries = keyboard.tap_dance().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TapDanceEntry& e = entries[i];
        // A tapping term alone does not make an entry worth listing.
        if (is_unset(e.on_tap) && is_unset(e.on_hold) && is_unset(e.on_double_tap) && is_unset(e.on_tap_hold))
            continue;
        lines << QStringLiteral("TD(%1): tap %2, hold %3, double tap %4, tap then hold %5; tapping term %6 ms")
                     .arg(i)
                     .arg(e.on_tap, e.on_hold, e.on_double_tap, e.on_tap_hold)
                     .arg(e.tapping_term);
    }
    return lines;
}

QStringList combo_lines(const Keyboard& keyboard)
{
    QStringList lines;
    const auto& entries = keyboard.combos().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ComboEntry& e = entries[i];
        QStringList keys;
        for (const QString& key : e.keys) {
            if (!is_unset(key))
                keys << key;
        }
        // Left out only when keys and output are both unset; a combo with keys but no output is
        // still listed, ending in "-> KC_NO".
        if (keys.isEmpty() && is_unset(e.output))
            continue;
        lines << QStringLiteral("Combo %1: %2 -> %3").arg(i).arg(keys.join(QStringLiteral(" + ")), e.output);
    }
    return lines;
}

QStringList key_override_lines(const Keyboard& keyboard)
{
    QStringList lines;
    const auto& entries = keyboard.key_overrides().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const KeyOverrideEntry& e = entries[i];
        // An override that is switched on is listed even when its trigger and replacement are
        // unset.
        if (is_unset(e.trigger) && is_unset(e.replacement) && !e.options.enabled)
            continue;
        QStringList layers;
        for (int layer = 0; layer < 16; ++layer) {
            // Bit n of the mask stands for layer n: 0x0005 lists "0, 2".
            if (e.layers & (1 << layer))
                layers << QString::number(layer);
        }
        lines << QStringLiteral("Override %1%2: %3 with mods 0x%4 -> %5; layers %6")
                     .arg(i)
                     .arg(e.options.enabled ? QString() : QStringLiteral(" (off)"))
                     .arg(e.trigger)
                     .arg(e.trigger_mods, 2, 16, QLatin1Char('0'))
                     .arg(e.replacement)
                     .arg(layers.isEmpty() ? QStringLiteral("none") : layers.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace

bool layer_is_empty(const Keyboard& keyboard, int layer)
{
    const auto empty_code = [](const QString& code) { return code == QLatin1String("KC_TRNS") || code == NO_KEY; };
    // Both tables are keyed by tuples that start with the layer. A layer that neither table
    // mentions counts as empty.
    for (const auto* table : {&keyboard.layout(), &keyboard.encoder_layout()}) {
        for (const auto& [where, code] : *table) {
            if (std::get<0>(where) == layer && !empty_code(code))
                return false;
        }
    }
    return true;
}

QPageSize::PageSizeId local_page_size()
{
    // Qt has a separate value for the British imperial system, which therefore gets A4.
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

QByteArray cheat_sheet_pdf(const Keyboard& keyboard, const QString& title, QPageSize::PageSizeId page_size, int* pages)
{
    // The key labels are drawn under the registry in force.
    const KeycodeRegistryScope in_force(keyboard.keycodes());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    int count = 0;
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kelo"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(page_size), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                         QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("the cheat sheet could not be drawn"));

        LayerDrawing drawing(keyboard);
        const QRect page(0, 0, painter.viewport().width(), painter.viewport().height());
        QFont heading;
        heading.setPointSizeF(16);
        heading.setBold(true);
        const int heading_height = QFontMetrics(heading, &writer).lineSpacing() * 2;
        for (int layer = 0; layer < keyboard.layers(); ++layer) {
            if (layer_is_empty(keyboard, layer))
                continue;
            // Tested before counting, for the same reason as in TextPages::new_page(). Skipped
            // layers leave no blank page, so the page number and the layer number can differ.
            if (count > 0)
                writer.newPage();
            ++count;
            painter.setFont(heading);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, 0, page.width(), heading_height), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("%1 \u2014 layer %2").arg(title).arg(layer));
            const QSize size = drawing.size();
            // A keyboard without a drawable size still gets its page with the heading, already
            // counted above.
            if (size.isEmpty())
                continue;
            // The smaller ratio wins, so the drawing fits both ways. With 3000 by 2000 free, a 500
            // by 500 drawing gets min(6, 4) = 4 and starts at (3000 - 2000) / 2 = 500 from the
            // left.
            const double fit = std::min(static_cast<double>(page.width()) / size.width(),
                                        static_cast<double>(page.height() - heading_height) / size.height());
            painter.save();
            // Moved before scaling, so the offsets stay in page pixels; restore() then keeps both
            // off the next heading.
            painter.translate((page.width() - size.width() * fit) / 2, heading_height);
            painter.scale(fit, fit);
            drawing.paint(painter, layer);
            painter.restore();
        }
        TextPages text(painter, writer, count);
        text.section(QStringLiteral("Macros"), macro_lines(keyboard));
        text.section(QStringLiteral("Tap dance"), tap_dance_lines(keyboard));
        text.section(QStringLiteral("Combos"), combo_lines(keyboard));
        text.section(QStringLiteral("Key overrides"), key_override_lines(keyboard));
        // Ending the painting writes the closing part of the PDF, so the bytes are complete only
        // after this.
        painter.end();
    }
    if (pages)
        *pages = count;
    return bytes;
}

QImage layer_image(const Keyboard& keyboard, int layer, double scale)
{
    // The key labels are drawn under the registry in force.
    const KeycodeRegistryScope in_force(keyboard.keycodes());
    LayerDrawing drawing(keyboard);
    const QSize size = drawing.size();
    // At least one pixel each way, since a painter cannot work on a null image. Fractions are cut
    // off: 301 wide at a scale of 1.5 gives 451.
    QImage image(std::max(1, static_cast<int>(size.width() * scale)),
                 std::max(1, static_cast<int>(size.height() * scale)), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before the keys
    // are drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    drawing.paint(painter, layer);
    return image;
}

} // namespace kelo
