/*
 * Implements the rows of a settings page, each joining a title, an editing control and a "not
 * reported" note in one grid row. The base class handles placement, reloading and removal, and
 * reaches the check box or spin box through the virtual control() and show_value(). A derived
 * constructor makes its control, calls place_control and then connects the control's signal to
 * changed. Until reload() finds the row's qsid in the settings, the row has no value.
 */
#include "ui/editors/qmk_settings/setting_option.h"

#include "ui/widgets/accessible_label.h"
#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>

#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace kelo {

namespace {

QString field_title(const nlohmann::ordered_json& option)
{
    const auto it = option.find("title");
    return it != option.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-integer entry gives `fallback`, so a spin box field without "max" gets 0 there.
// A "max" of 4294967295 becomes 2147483647.
int field_int(const nlohmann::ordered_json& option, const char* key, int fallback)
{
    const auto it = option.find(key);
    if (it == option.end() || !it->is_number_integer())
        return fallback;
    // A spin box holds an int; a wider range is cut to what it can show.
    return static_cast<int>(
        std::clamp<int64_t>(it->get<int64_t>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An empty grid still reports one row; the first row goes to row 0.
int next_row(const QGridLayout* grid)
{
    // The constructor adds its label at once, so the next option on the same grid finds rowCount()
    // one higher and lands below.
    return grid->count() == 0 ? 0 : grid->rowCount();
}

} // namespace

// qsid_ is read from option_, which relies on option_ being declared, and so initialized, before
// it. row_ is likewise settled before the body adds widgets to the grid.
GenericOption::GenericOption(nlohmann::ordered_json option, QGridLayout* container)
    : option_(std::move(option)), qsid_(field_int(option_, "qsid", -1)), container_(container),
      row_(next_row(container)), label_(new QLabel(field_title(option_))),
      unread_note_(new QLabel(QCoreApplication::translate("QmkSettings", "not reported by the keyboard")))
{
    unread_note_->setToolTip(QCoreApplication::translate(
        "QmkSettings", "The keyboard lists this setting but did not answer when asked for its value, so it is "
                       "neither shown nor saved. Undo asks again."));
    unread_note_->setEnabled(false);
    unread_note_->hide();
    container_->addWidget(label_, row_, 0);
    container_->addWidget(unread_note_, row_, 1);
}

GenericOption::~GenericOption() = default;

// Not done in the base constructor, because control() is still pure virtual there; the derived
// constructor calls this after creating its widget.
void GenericOption::place_control()
{
    container_->addWidget(control(), row_, 1);
    name_by_label(label_, control());
}

// Control and note share column 1, and exactly one of them is made visible here.
void GenericOption::reload(const std::map<int, int64_t>& settings)
{
    const auto it = settings.find(qsid_);
    has_value_ = it != settings.end();
    control()->setVisible(has_value_);
    unread_note_->setVisible(!has_value_);
    if (has_value_) {
        // Without the blocker, filling in a value would emit changed as if the user had edited it.
        const QSignalBlocker blocker(control());
        show_value(it->second);
    }
}

// The grid must still exist when this runs. The option object itself stays with its owner, but its
// widgets are gone once the event loop has handled the deletions.
void GenericOption::remove()
{
    for (QWidget* widget : {static_cast<QWidget*>(label_), control(), static_cast<QWidget*>(unread_note_)}) {
        widget->hide();
        container_->removeWidget(widget);
        widget->deleteLater();
    }
}

// The parameter has been moved into the base by the time the bit is read, hence this->option().
BooleanOption::BooleanOption(nlohmann::ordered_json option, QGridLayout* container)
    : GenericOption(std::move(option), container), qsid_bit_(field_int(this->option(), "bit", 0)),
      check_box_(new QCheckBox())
{
    place_control();
    connect(check_box_, &QCheckBox::stateChanged, this, &GenericOption::changed);
}

int64_t BooleanOption::value() const
{
    // With bit 3 a checked box gives 8. The shifted 1 is 64 bits wide, so bits beyond those of an
    // int work too.
    return check_box_->isChecked() ? int64_t{1} << qsid_bit_ : 0;
}

QWidget* BooleanOption::control() const
{
    return check_box_;
}

void BooleanOption::show_value(int64_t value)
{
    // For a value of 10 (binary 1010), bit 3 checks the box and bit 2 clears it; the other bits
    // belong to other rows.
    check_box_->setChecked(((value >> qsid_bit_) & 1) != 0);
}

IntegerOption::IntegerOption(nlohmann::ordered_json option, QGridLayout* container)
    : GenericOption(std::move(option), container), spin_box_(new QSpinBox())
{
    // Set before the signal is connected, so a value moved by the new range is not announced as a
    // change.
    spin_box_->setRange(field_int(this->option(), "min", 0), field_int(this->option(), "max", 0));
    place_control();
    connect(spin_box_, qOverload<int>(&QSpinBox::valueChanged), this, &GenericOption::changed);
}

int64_t IntegerOption::value() const
{
    return spin_box_->value();
}

QWidget* IntegerOption::control() const
{
    return spin_box_;
}

void IntegerOption::show_value(int64_t value)
{
    // A keyboard value outside the field's range is shown as it is: clamping it would show, and then save, a
    // value the keyboard does not hold.
    const int held =
        static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const int low = field_int(option(), "min", 0);
    const int high = field_int(option(), "max", 0);
    // The range is widened before setValue, which would otherwise clamp. With a field of 0 to 100,
    // a held 500 gives 0 to 500; a later 50 brings back 0 to 100, since the limits are taken from
    // the field and not from the box.
    spin_box_->setRange(std::min(low, held), std::max(high, held));
    spin_box_->setValue(held);
}

} // namespace kelo
