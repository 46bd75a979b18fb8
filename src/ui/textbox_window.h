#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kelo {

// A dialog over a plain-text editor, for text the user may edit, copy, paste, import from a file and export to one
// (Ctrl+O and Ctrl+S). It ends with 1 on "Apply" and 0 on "Cancel" or Escape; getText() is the text then.
class TextboxWindow : public QDialog {
    Q_OBJECT
public:
    explicit TextboxWindow(const QString& text = QString(), const QString& file_extension = QStringLiteral("txt"),
                           const QString& file_type = QStringLiteral("Text file"),
                           const QString& encoding = QStringLiteral("utf-8"), QWidget* parent = nullptr);

    QString getText() const;
    QPlainTextEdit* editor() const { return editor_; }
    // The reason the text was not taken, beside the text; hidden until then.
    QLabel* error_label() const { return error_label_; }

    // Apply first asks `check` about the text: an empty answer takes it and
    // ends the dialog; any other answer is shown beside the text, which
    // stays for the user to mend.
    void set_check(std::function<QString(const QString&)> check) { check_ = std::move(check); }
    void accept() override;

    // Asks for a file and replaces the text with its contents; writes the text to a chosen file.
    void on_import();
    void on_export();

private:
    // "<type> (*.<extension>)".
    QString name_filter() const;

    QString file_extension_;
    QString file_type_;
    QString encoding_;
    QPlainTextEdit* editor_;
    QLabel* error_label_;
    std::function<QString(const QString&)> check_;
};

} // namespace kelo
