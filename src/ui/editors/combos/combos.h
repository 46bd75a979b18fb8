#pragma once

#include "core/protocol/dynamic_entries.h"
#include "ui/editors/entry_editor.h"

#include <QWidget>

#include <array>

namespace kelo {

class SingleKeyWidget;

// One combo: four keys pressed together, and the key they produce.
class ComboEntryUI : public QWidget {
    Q_OBJECT
public:
    explicit ComboEntryUI(QWidget* parent = nullptr);

    // Shows `entry` without emitting anything.
    void load(const ComboEntry& entry);
    // The entry the page shows.
    ComboEntry save() const;

    // Keys 1 to 4 (0 to 3), then the output (4).
    SingleKeyWidget* key(int field) const { return keys_[static_cast<size_t>(field)]; }

signals:
    void key_changed();

private:
    std::array<SingleKeyWidget*, 5> keys_{};
};

// The "Combos" tab: one page per combo, titled from 1; every change goes to the keyboard at once.
class Combos : public TableEditor<ComboEntryUI, ComboEntry> {
    Q_OBJECT
public:
    Combos();

protected:
    QWidget* create_page(int index) override;
};

} // namespace kelo
