#pragma once

#include <QString>

namespace kelo {

// What the arbitrary-keycode dialog shows for the text typed so far, without the widgets: the keycode string the
// dialog would return, the text of the label under the line edit, and whether OK may be pressed.
class AnyKeycodeInput {
public:
    // Evaluates the initial text at once, as the dialog does when it opens.
    explicit AnyKeycodeInput(const QString& initial = QString());

    void on_change(const QString& text);

    const QString& text() const { return text_; }
    // The keycode string of the result; empty while the text gives none.
    const QString& value() const { return value_; }
    const QString& label_text() const { return label_text_; }
    bool ok_enabled() const { return !value_.isEmpty(); }

private:
    QString text_;
    QString value_;
    QString label_text_;
};

} // namespace kelo
