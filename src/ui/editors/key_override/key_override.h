#pragma once

#include "core/protocol/dynamic_entries.h"
#include "ui/editors/entry_editor.h"

#include <QWidget>

class QCheckBox;

namespace kelo {

class LayersUI;
class ModsUI;
class OptionsUI;
class SingleKeyWidget;

// One key override: whether it is on, its layers, the trigger with the modifiers it needs, must not have and
// takes away, the replacement, and the option flags. Scrolls when the tab is shorter than the page.
class KeyOverrideEntryUI : public QWidget {
    Q_OBJECT
public:
    explicit KeyOverrideEntryUI(QWidget* parent = nullptr);

    // Shows `entry` without emitting anything.
    void load(const KeyOverrideEntry& entry);
    // The entry the page shows.
    KeyOverrideEntry save() const;

    QCheckBox* enable() const { return enable_; }
    LayersUI* layers() const { return layers_; }
    SingleKeyWidget* trigger() const { return trigger_; }
    ModsUI* trigger_mods() const { return trigger_mods_; }
    ModsUI* negative_mods() const { return negative_mods_; }
    ModsUI* suppressed_mods() const { return suppressed_mods_; }
    SingleKeyWidget* replacement() const { return replacement_; }
    OptionsUI* options() const { return options_; }

signals:
    void changed();

private:
    QCheckBox* enable_;
    LayersUI* layers_;
    SingleKeyWidget* trigger_;
    ModsUI* trigger_mods_;
    ModsUI* negative_mods_;
    ModsUI* suppressed_mods_;
    SingleKeyWidget* replacement_;
    OptionsUI* options_;
};

// The "Key Overrides" tab: one page per key override, titled from 1; every change goes to the keyboard at once.
class KeyOverride : public TableEditor<KeyOverrideEntryUI, KeyOverrideEntry> {
    Q_OBJECT
public:
    KeyOverride();

protected:
    QWidget* create_page(int index) override;
};

} // namespace kelo
