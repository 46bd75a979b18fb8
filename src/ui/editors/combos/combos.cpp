/*
 * Edits combo entries, each as a page of four input keys and one output key. A key changed by the
 * user travels from its SingleKeyWidget through key_changed to write_all(). load() and save()
 * convert between the widgets and a ComboEntry, and both rely on the same order: indexes 0 to 3
 * are the inputs, 4 is the output.
 */
#include "ui/editors/combos/combos.h"

#include "core/protocol/keyboard.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/single_key_widget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelo {

ComboEntryUI::ComboEntryUI(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout();
    for (int field = 0; field < 5; ++field) {
        auto* selector = new SingleKeyWidget();
        keys_[static_cast<size_t>(field)] = selector;
        connect(selector, &SingleKeyWidget::changed, this, &ComboEntryUI::key_changed);
        // The number is put in after translation, so one translated "Key {}" serves all four
        // inputs: field 0 reads "Key 1".
        const QString label = field < 4 ? QCoreApplication::translate("Combos", "Key {}")
                                              .replace(QStringLiteral("{}"), QString::number(field + 1))
                                        : QCoreApplication::translate("Combos", "Output key");
        grid->addWidget(new QLabel(label), field, 0);
        grid->addWidget(selector, field, 1);
    }
    auto* grid_widget = new QWidget();
    grid_widget->setLayout(grid);
    grid_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout();
    column->addWidget(grid_widget, 0, Qt::AlignHCenter);
    column->addStretch();
    setLayout(column);
}

void ComboEntryUI::load(const ComboEntry& entry)
{
    for (size_t field = 0; field < keys_.size(); ++field) {
        // Blocks the selector's changed signal until the end of this pass; otherwise filling in an
        // entry would count as a user's edit and start write_all() with the page half loaded.
        const QSignalBlocker blocker(keys_[field]);
        keys_[field]->set_keycode(field < 4 ? entry.keys[field] : entry.output);
    }
}

ComboEntry ComboEntryUI::save() const
{
    ComboEntry entry;
    for (size_t field = 0; field < 4; ++field)
        entry.keys[field] = keys_[field]->keycode();
    entry.output = keys_[4]->keycode();
    return entry;
}

Combos::Combos() : TableEditor(KeyboardSection::Combos, 1, &Keyboard::combos, &Keyboard::combo_set)
{
}

QWidget* Combos::create_page(int)
{
    auto* entry = new ComboEntryUI();
    connect(entry, &ComboEntryUI::key_changed, this, guarded("Combos::write_all", [this] { write_all(); }));
    return entry;
}

} // namespace kelo
