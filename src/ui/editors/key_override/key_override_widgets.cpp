/*
 * Turns check boxes into the masks and flags of a key override and back. MaskChecks does the work
 * for modifiers and layers, where a box's position is its bit number; the two classes built on it
 * add labels, a column count and, for layers, two buttons. OptionsUI does the same for named
 * flags, with a table that ties each box to a struct member. Clicks come out as changed(), while
 * loading blocks the boxes and stays silent.
 */
#include "ui/editors/key_override/key_override_widgets.h"

#include "ui/widgets/tab_widget_with_keycodes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelo {

namespace {

QString tr_key_override(const char* text)
{
    return QCoreApplication::translate("KeyOverride", text);
}

// The option boxes from top to bottom (OptionsUI::Option) and the flags they stand for.
struct OptionBox {
    // The untranslated text; it is looked up when the box is made, since a compile-time table
    // cannot hold translations.
    const char* label;
    // A pointer to the member, so load() and save() can share one loop and cannot disagree about
    // which box means which flag.
    bool KeyOverrideOptions::*flag;
};

// The rows must follow the order of OptionsUI::Option, because box() uses that value as the index.
// A row too many fails to compile, but a missing one would leave a null label and flag at the end.
constexpr OptionBox OPTION_BOXES[OptionsUI::OPTION_COUNT] = {
    {"Activate when the trigger key is pressed down", &KeyOverrideOptions::activation_trigger_down},
    {"Activate when a necessary modifier is pressed down", &KeyOverrideOptions::activation_required_mod_down},
    {"Activate when a negative modifier is released", &KeyOverrideOptions::activation_negative_mod_up},
    {"Activate on one modifier", &KeyOverrideOptions::one_mod},
    {"Don't deactivate when another key is pressed down", &KeyOverrideOptions::no_unregister_on_other_key_down},
    {"Don't register the trigger key again after the override is deactivated",
     &KeyOverrideOptions::no_reregister_trigger},
};

QStringList layer_labels()
{
    QStringList labels;
    for (int layer = 0; layer < LayersUI::LAYERS; ++layer)
        labels << QString::number(layer);
    return labels;
}

QToolButton* text_button(const QString& text)
{
    auto* button = new QToolButton();
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(text);
    return button;
}

} // namespace

MaskChecks::MaskChecks(const QStringList& labels, int columns, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout())
{
    for (int bit = 0; bit < labels.size(); ++bit) {
        auto* box = new CheckBoxNoPadding(labels[bit]);
        // The signal drops the box's new state; listeners read the whole mask through save().
        connect(box, &QCheckBox::toggled, this, &MaskChecks::changed);
        // With 4 columns, bit 6 (RAlt in ModsUI) lands in row 1, column 2.
        grid_->addWidget(box, bit / columns, bit % columns);
        boxes_.push_back(box);
    }
    setLayout(grid_);
}

void MaskChecks::load(int mask)
{
    for (size_t bit = 0; bit < boxes_.size(); ++bit) {
        // Blocking the box itself is what counts: its toggled() would otherwise be passed on as
        // changed().
        const QSignalBlocker blocker(boxes_[bit]);
        // Mask 5 turns on boxes 0 and 2 and turns the others off. Bits beyond the last box have
        // nowhere to go, so save() does not return them.
        boxes_[bit]->setChecked(((mask >> bit) & 1) != 0);
    }
}

int MaskChecks::save() const
{
    // LShift and RAlt are bits 1 and 6, which gives 2 + 64 = 66.
    int mask = 0;
    for (size_t bit = 0; bit < boxes_.size(); ++bit)
        if (boxes_[bit]->isChecked())
            mask |= 1 << bit;
    return mask;
}

// The order of the labels fixes the meaning of the bits; a label moved here would change which
// modifier is written.
ModsUI::ModsUI(QWidget* parent)
    : MaskChecks({QStringLiteral("LCtrl"), QStringLiteral("LShift"), QStringLiteral("LAlt"), QStringLiteral("LGui"),
                  QStringLiteral("RCtrl"), QStringLiteral("RShift"), QStringLiteral("RAlt"), QStringLiteral("RGui")},
                 4, parent)
{
}

LayersUI::LayersUI(QWidget* parent)
    : MaskChecks(layer_labels(), LAYERS / 2, parent), btn_enable_all_(text_button(tr_key_override("Enable all"))),
      btn_disable_all_(text_button(tr_key_override("Disable all")))
{
    connect(btn_enable_all_, &QToolButton::clicked, this, [this] { set_all(true); });
    connect(btn_disable_all_, &QToolButton::clicked, this, [this] { set_all(false); });
    auto* row = new QHBoxLayout();
    row->addWidget(btn_enable_all_);
    row->addWidget(btn_disable_all_);
    row->addStretch();
    // The 16 boxes fill rows 0 and 1, so row 2 is the first free one. Spanning all 8 columns keeps
    // the buttons from widening the first.
    grid()->addLayout(row, 2, 0, 1, LAYERS / 2);
}

void LayersUI::set_all(bool on)
{
    // A box already in the wanted state emits nothing. With no layer on, "Enable all" emits 16
    // times, and a listener that calls save() each time sees 1, 3, 7 and so on up to 65535.
    for (CheckBoxNoPadding* box : boxes())
        box->setChecked(on);
}

OptionsUI::OptionsUI(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout();
    for (const OptionBox& option : OPTION_BOXES) {
        auto* box = new CheckBoxNoPadding(tr_key_override(option.label));
        connect(box, &QCheckBox::toggled, this, &OptionsUI::changed);
        column->addWidget(box);
        // Added in table order, so index i means the same option in boxes_ and OPTION_BOXES.
        boxes_.push_back(box);
    }
    setLayout(column);
}

void OptionsUI::load(const KeyOverrideOptions& options)
{
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const QSignalBlocker blocker(boxes_[i]);
        boxes_[i]->setChecked(options.*OPTION_BOXES[i].flag);
    }
}

KeyOverrideOptions OptionsUI::save() const
{
    // Only the flags in the table are filled in below; the caller has to set `enabled` itself.
    KeyOverrideOptions options;
    for (size_t i = 0; i < boxes_.size(); ++i)
        options.*OPTION_BOXES[i].flag = boxes_[i]->isChecked();
    return options;
}

} // namespace kelo
