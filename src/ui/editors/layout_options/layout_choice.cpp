/*
 * Puts one layout option in a grid row and converts between its control, its value and a string of
 * base 2 digits. A user's change stores the value and then calls the callback; unpack goes the
 * other way with the control's signals blocked, so it calls nothing back.
 */
#include "ui/editors/layout_options/layout_choice.h"

#include "ui/widgets/accessible_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <bit>

namespace kelo {

// The row is fixed before the label goes in, and this constructor runs before the derived one,
// which puts its control in the same row.
LayoutChoice::LayoutChoice(QGridLayout* grid, const QString& label, std::function<void()> on_user_change)
    : grid_(grid), row_(grid->rowCount()), label_(new QLabel(label)), on_user_change_(std::move(on_user_change))
{
    grid_->addWidget(label_, row_, 0);
}

LayoutChoice::~LayoutChoice()
{
    label_->hide();
    delete label_;
}

int LayoutChoice::choice() const
{
    bool ok = false;
    const int value = pack().toInt(&ok, 2);
    return ok ? value : 0;
}

BooleanChoice::BooleanChoice(QGridLayout* grid, const QString& label, std::function<void()> on_user_change)
    : LayoutChoice(grid, label, std::move(on_user_change)), widget_(new QCheckBox())
{
    grid_->addWidget(widget_, row_, 1);
    name_by_label(label_, widget_);
    // The value is stored before the callback runs, since the callback may ask for pack().
    QObject::connect(widget_, &QCheckBox::toggled, widget_, [this](bool checked) {
        value_ = checked;
        on_user_change_();
    });
}

BooleanChoice::~BooleanChoice()
{
    widget_->hide();
    delete widget_;
}

QString BooleanChoice::pack() const
{
    return value_ ? QStringLiteral("1") : QStringLiteral("0");
}

void BooleanChoice::unpack(const QString& bits)
{
    value_ = bits.toInt() != 0;
    const QSignalBlocker blocker(widget_);
    widget_->setChecked(value_);
}

QWidget* BooleanChoice::control() const
{
    return widget_;
}

// The width comes from the highest index: three variants end at 2, which takes 2 bits; five end at
// 4, which takes 3. An empty or one-item list would give 0 bits and is raised to 1.
SelectChoice::SelectChoice(QGridLayout* grid, const QString& label, const QStringList& variants,
                           std::function<void()> on_user_change)
    : LayoutChoice(grid, label, std::move(on_user_change)), widget_(new QComboBox()),
      width_(std::max(
          1, static_cast<int>(std::bit_width(static_cast<unsigned>(std::max<qsizetype>(variants.size() - 1, 0))))))
{
    // Filled before the signal is connected, because adding the first item selects it and would
    // count as a user's change.
    widget_->addItems(variants);
    grid_->addWidget(widget_, row_, 1);
    name_by_label(label_, widget_);
    QObject::connect(widget_, qOverload<int>(&QComboBox::currentIndexChanged), widget_, [this](int index) {
        if (index < 0)
            return;
        value_ = index;
        on_user_change_();
    });
}

SelectChoice::~SelectChoice()
{
    widget_->hide();
    delete widget_;
}

QString SelectChoice::pack() const
{
    // Padded to the fixed width so that the neighbouring options keep their places in the word: 1
    // in three bits is "001".
    return QString::number(value_, 2).rightJustified(width_, QLatin1Char('0'));
}

void SelectChoice::unpack(const QString& bits)
{
    bool ok = false;
    value_ = bits.toInt(&ok, 2);
    if (!ok)
        value_ = 0;
    const QSignalBlocker blocker(widget_);
    // A stored variant the list does not name (3 in the two bits of a three-variant list) is kept as it is, so
    // that opening the keyboard does not rewrite its options; the list then shows no variant until the user
    // picks one.
    widget_->setCurrentIndex(value_ < widget_->count() ? value_ : -1);
}

QWidget* SelectChoice::control() const
{
    return widget_;
}

} // namespace kelo
