#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace kelo {

class KeloKeyboard;

// What the program knows about one opened keyboard entry (USB identity,
// protocol versions and id, macro capacity, each extension feature or why it
// is missing), as one read-only text written once when the dialog is made.
class AboutKeyboard : public QDialog {
    Q_OBJECT
public:
    explicit AboutKeyboard(const KeloKeyboard& device, QWidget* parent = nullptr);

    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

// The "About Kelo" box's rich text: program and version, the C++ runtime
// the program was built with, Qt's version, the licence notice and the
// product's web site.
QString about_kelo_text(const QString& version);

} // namespace kelo
