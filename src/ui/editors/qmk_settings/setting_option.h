#pragma once

#include <nlohmann/json.hpp>

#include <QObject>

#include <cstdint>
#include <map>

class QCheckBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class QWidget;

namespace kelo {

// One row of a settings page: the field's title in column 0 and its control
// in column 1 of the page's grid. A row whose setting the keyboard lists but
// whose value it did not report shows a note in place of the control, never
// a value of its own making, and contributes nothing to what Save sends.
class GenericOption : public QObject {
    Q_OBJECT
public:
    GenericOption(nlohmann::ordered_json option, QGridLayout* container);
    ~GenericOption() override;

    const nlohmann::ordered_json& option() const { return option_; }
    int qsid() const { return qsid_; }
    int row() const { return row_; }
    QLabel* label() const { return label_; }
    // The note shown while the value is unknown.
    QLabel* unread_note() const { return unread_note_; }
    // Whether the row holds the keyboard's value (false after a failed read).
    bool has_value() const { return has_value_; }

    // Shows the value `settings` holds for the row's qsid, with the control's
    // signals blocked; without one, the note.
    void reload(const std::map<int, int64_t>& settings);
    // The row's part of its qsid's value.
    virtual int64_t value() const = 0;
    // Hides and destroys the label and the control.
    void remove();

signals:
    void changed();

protected:
    virtual QWidget* control() const = 0;
    virtual void show_value(int64_t value) = 0;
    // Puts the control into the row; called by each kind once it made it.
    void place_control();

private:
    nlohmann::ordered_json option_;
    int qsid_;
    QGridLayout* container_;
    int row_;
    QLabel* label_;
    QLabel* unread_note_;
    bool has_value_ = false;
};

// A check box owning one bit of its qsid's value.
class BooleanOption : public GenericOption {
    Q_OBJECT
public:
    BooleanOption(nlohmann::ordered_json option, QGridLayout* container);

    int qsid_bit() const { return qsid_bit_; }
    QCheckBox* check_box() const { return check_box_; }
    int64_t value() const override;

protected:
    QWidget* control() const override;
    void show_value(int64_t value) override;

private:
    int qsid_bit_;
    QCheckBox* check_box_;
};

// A spin box owning its qsid's whole value, within the field's "min" and
// "max".
class IntegerOption : public GenericOption {
    Q_OBJECT
public:
    IntegerOption(nlohmann::ordered_json option, QGridLayout* container);

    QSpinBox* spin_box() const { return spin_box_; }
    int64_t value() const override;

protected:
    QWidget* control() const override;
    void show_value(int64_t value) override;

private:
    QSpinBox* spin_box_;
};

} // namespace kelo
