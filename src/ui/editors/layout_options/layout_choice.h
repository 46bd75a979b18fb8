#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QWidget;

namespace kelo {

// One layout option of the layout options editor: its label and control in the next free row of the editor's
// grid, its value, and its bits of the layout options word.
class LayoutChoice {
public:
    // `on_user_change` is called when the user (not unpack) changes the control.
    LayoutChoice(QGridLayout* grid, const QString& label, std::function<void()> on_user_change);
    virtual ~LayoutChoice();
    LayoutChoice(const LayoutChoice&) = delete;
    LayoutChoice& operator=(const LayoutChoice&) = delete;

    // The option's bits, most significant first; never empty.
    virtual QString pack() const = 0;
    // Takes the value from the option's bits (as many as pack() gives) and shows it.
    virtual void unpack(const QString& bits) = 0;
    // The chosen variant: the bits read in base 2.
    int choice() const;

    // The control, for tests and keyboard-only use.
    virtual QWidget* control() const = 0;

protected:
    QGridLayout* grid_;
    int row_;
    QLabel* label_;
    std::function<void()> on_user_change_;
};

// An on/off option: a check box, one bit.
class BooleanChoice : public LayoutChoice {
public:
    BooleanChoice(QGridLayout* grid, const QString& label, std::function<void()> on_user_change);
    ~BooleanChoice() override;

    QString pack() const override;
    void unpack(const QString& bits) override;
    QWidget* control() const override;

private:
    QCheckBox* widget_;
    bool value_ = false;
};

// A choice among named variants: a drop-down list, as many bits as the highest variant index needs (at least one).
class SelectChoice : public LayoutChoice {
public:
    SelectChoice(QGridLayout* grid, const QString& label, const QStringList& variants,
                 std::function<void()> on_user_change);
    ~SelectChoice() override;

    QString pack() const override;
    void unpack(const QString& bits) override;
    QWidget* control() const override;

private:
    QComboBox* widget_;
    int width_;
    int value_ = 0;
};

} // namespace kelo
