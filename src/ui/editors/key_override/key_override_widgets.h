#pragma once

#include "core/protocol/dynamic_entries.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QToolButton;

namespace kelo {

class CheckBoxNoPadding;

// Check boxes that edit a bit mask: box x stands for bit x.
class MaskChecks : public QWidget {
    Q_OBJECT
public:
    // Turns box x on exactly when bit x of `mask` is set, without emitting anything.
    void load(int mask);
    // The sum of 2 to the power x over the boxes that are on.
    int save() const;

    CheckBoxNoPadding* box(int bit) const { return boxes_[static_cast<size_t>(bit)]; }

signals:
    void changed();

protected:
    // Box x is labelled labels[x] and sits in grid row x / columns, column x % columns.
    MaskChecks(const QStringList& labels, int columns, QWidget* parent);

    QGridLayout* grid() const { return grid_; }
    const std::vector<CheckBoxNoPadding*>& boxes() const { return boxes_; }

private:
    QGridLayout* grid_;
    std::vector<CheckBoxNoPadding*> boxes_;
};

// An 8-bit modifier mask: bit 0 LCtrl ... bit 7 RGui, the left-hand modifiers in the first row.
class ModsUI : public MaskChecks {
    Q_OBJECT
public:
    explicit ModsUI(QWidget* parent = nullptr);
};

// A 16-bit layer mask: layers 0 to 7 in the first row, 8 to 15 in the second, and "Enable all" and
// "Disable all" below. The two turn the boxes one by one, so each box that changes state reports on its own.
class LayersUI : public MaskChecks {
    Q_OBJECT
public:
    static constexpr int LAYERS = 16;

    explicit LayersUI(QWidget* parent = nullptr);

    QToolButton* btn_enable_all() const { return btn_enable_all_; }
    QToolButton* btn_disable_all() const { return btn_disable_all_; }

private:
    void set_all(bool on);

    QToolButton* btn_enable_all_;
    QToolButton* btn_disable_all_;
};

// The option flags of a key override other than `enabled`, one box each, stacked.
class OptionsUI : public QWidget {
    Q_OBJECT
public:
    // The boxes from top to bottom.
    enum Option {
        ActivationTriggerDown,
        ActivationRequiredModDown,
        ActivationNegativeModUp,
        OneMod,
        NoUnregisterOnOtherKeyDown,
        NoReregisterTrigger,
        OPTION_COUNT
    };

    explicit OptionsUI(QWidget* parent = nullptr);

    // Sets the boxes from `options` without emitting anything; `enabled` is not shown here.
    void load(const KeyOverrideOptions& options);
    // The flags the boxes show; `enabled` is false.
    KeyOverrideOptions save() const;

    CheckBoxNoPadding* box(Option option) const { return boxes_[static_cast<size_t>(option)]; }

signals:
    void changed();

private:
    std::vector<CheckBoxNoPadding*> boxes_;
};

} // namespace kelo
