#include "ui/editors/key_override/key_override.h"

#include "core/protocol/keyboard.h"
#include "ui/editors/key_override/key_override_widgets.h"
#include "ui/make_scrollable.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/accessible_label.h"
#include "ui/widgets/single_key_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelo {

namespace {

QString tr_key_override(const char* text)
{
    return QCoreApplication::translate("KeyOverride", text);
}

} // namespace

KeyOverrideEntryUI::KeyOverrideEntryUI(QWidget* parent)
    : QWidget(parent), enable_(new QCheckBox()), layers_(new LayersUI()), trigger_(new SingleKeyWidget()),
      trigger_mods_(new ModsUI()), negative_mods_(new ModsUI()), suppressed_mods_(new ModsUI()),
      replacement_(new SingleKeyWidget()), options_(new OptionsUI())
{
    const std::pair<const char*, QWidget*> rows[] = {
        {"Enable", enable_},
        {"Enable on layers", layers_},
        {"Trigger", trigger_},
        {"Trigger mods", trigger_mods_},
        {"Negative mods", negative_mods_},
        {"Suppressed mods", suppressed_mods_},
        {"Replacement", replacement_},
        {"Options", options_},
    };
    auto* grid = new QGridLayout();
    int row = 0;
    for (const auto& [label, widget] : rows) {
        auto* title = new QLabel(tr_key_override(label));
        grid->addWidget(title, row, 0);
        grid->addWidget(widget, row, 1);
        name_by_label(title, widget);
        ++row;
    }
    connect(enable_, &QCheckBox::toggled, this, &KeyOverrideEntryUI::changed);
    for (SingleKeyWidget* key : {trigger_, replacement_})
        connect(key, &SingleKeyWidget::changed, this, &KeyOverrideEntryUI::changed);
    for (MaskChecks* mask :
         std::initializer_list<MaskChecks*>{layers_, trigger_mods_, negative_mods_, suppressed_mods_})
        connect(mask, &MaskChecks::changed, this, &KeyOverrideEntryUI::changed);
    connect(options_, &OptionsUI::changed, this, &KeyOverrideEntryUI::changed);

    auto* grid_widget = new QWidget();
    grid_widget->setLayout(grid);
    grid_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* centred = new QHBoxLayout();
    centred->addStretch();
    centred->addWidget(grid_widget);
    centred->addStretch();

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(make_scrollable(centred));
    setLayout(column);
}

void KeyOverrideEntryUI::load(const KeyOverrideEntry& entry)
{
    const QSignalBlocker blockers[] = {
        QSignalBlocker(enable_),       QSignalBlocker(layers_),        QSignalBlocker(trigger_),
        QSignalBlocker(trigger_mods_), QSignalBlocker(negative_mods_), QSignalBlocker(suppressed_mods_),
        QSignalBlocker(replacement_),  QSignalBlocker(options_),
    };
    enable_->setChecked(entry.options.enabled);
    layers_->load(entry.layers);
    trigger_->set_keycode(entry.trigger);
    trigger_mods_->load(entry.trigger_mods);
    negative_mods_->load(entry.negative_mod_mask);
    suppressed_mods_->load(entry.suppressed_mods);
    replacement_->set_keycode(entry.replacement);
    options_->load(entry.options);
}

KeyOverrideEntry KeyOverrideEntryUI::save() const
{
    KeyOverrideOptions options = options_->save();
    // Must follow options_->save(), which returns a whole new set of options and would overwrite
    // the flag.
    options.enabled = enable_->isChecked();
    // The order of arguments matters: the four masks are all int, so two of them swapped would
    // still compile and end up in the wrong fields.
    return KeyOverrideEntry(trigger_->keycode(), replacement_->keycode(), layers_->save(), trigger_mods_->save(),
                            negative_mods_->save(), suppressed_mods_->save(), options);
}

// The 1 makes entry 0 appear as tab "1".
KeyOverride::KeyOverride()
    : TableEditor(KeyboardSection::KeyOverrides, 1, &Keyboard::key_overrides, &Keyboard::key_override_set)
{
}

QWidget* KeyOverride::create_page(int)
{
    auto* entry = new KeyOverrideEntryUI();
    // A page reports single steps: ticking two modifiers runs write_all() twice, the first time
    // with one of them set.
    connect(entry, &KeyOverrideEntryUI::changed, this, guarded("KeyOverride::write_all", [this] { write_all(); }));
    return entry;
}

} // namespace kelo
