#include "ui/textbox_window.h"

#include "core/util/error.h"
#include "core/util/input_file.h"
#include "core/util/private_file.h"
#include "core/util/text_encoding.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelo {

namespace {

QString tr_textbox(const char* text)
{
    return QCoreApplication::translate("TextboxWindow", text);
}

// Bigger files were never macro text; reading one would only hang the window.
constexpr qint64 MAX_IMPORT_BYTES = 4 * 1024 * 1024;

} // namespace

TextboxWindow::TextboxWindow(const QString& text, const QString& file_extension, const QString& file_type,
                             const QString& encoding, QWidget* parent)
    : QDialog(parent), file_extension_(file_extension), file_type_(file_type), encoding_(encoding),
      editor_(new QPlainTextEdit()), error_label_(new QLabel())
{
    // Tab leaves the text for the buttons (the texts edited here have no use for tabs), so the window can be used
    // without a mouse.
    editor_->setTabChangesFocus(true);
    editor_->setAccessibleName(QCoreApplication::translate("TextboxWindow", "Text"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    editor_->setPlainText(text);
    editor_->selectAll();

    auto* copy = new QPushButton(tr_textbox("Copy"));
    auto* paste = new QPushButton(tr_textbox("Paste"));
    auto* apply = new QPushButton(tr_textbox("Apply"));
    auto* cancel = new QPushButton(tr_textbox("Cancel"));
    connect(copy, &QPushButton::clicked, editor_, &QPlainTextEdit::copy);
    connect(paste, &QPushButton::clicked, editor_, &QPlainTextEdit::paste);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the editor is a line break, not Apply.
    for (QPushButton* button : {copy, paste, apply, cancel})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(copy);
    buttons->addWidget(paste);
    buttons->addSpacing(15);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(editor_);
    error_label_->setWordWrap(true);
    error_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_label_->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    error_label_->hide();
    column->addWidget(error_label_);
    column->addLayout(buttons);

    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this), &QShortcut::activated, this,
            &TextboxWindow::on_import);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
            &TextboxWindow::on_export);
    editor_->setFocus();
}

void TextboxWindow::accept()
{
    if (check_) {
        const QString problem = check_(getText());
        if (!problem.isEmpty()) {
            error_label_->setText(problem);
            error_label_->show();
            return;
        }
    }
    error_label_->hide();
    QDialog::accept();
}

QString TextboxWindow::getText() const
{
    return editor_->toPlainText();
}

QString TextboxWindow::name_filter() const
{
    return QStringLiteral("%1 (*.%2)").arg(file_type_, file_extension_);
}

void TextboxWindow::on_import()
{
    const QString path = choose_file(this, {FileDialogRequest::Mode::Open, file_extension_, name_filter()});
    if (path.isEmpty())
        return;
    QByteArray bytes;
    try {
        // A device or a huge file costs no more than the limit.
        bytes = read_input_file(path, MAX_IMPORT_BYTES, "a macro text file");
    } catch (const Error& e) {
        show_warning(this, QString(), e.message());
        return;
    }
    editor_->setPlainText(decode_text(bytes, encoding_));
}

void TextboxWindow::on_export()
{
    const QString path = choose_file(this, {FileDialogRequest::Mode::Save, file_extension_, name_filter()});
    if (path.isEmpty())
        return;
    try {
        check_regular_file_target(path);
    } catch (const Error& e) {
        show_warning(this, QString(), e.message());
        return;
    }
    QFile file(path);
    const QByteArray bytes = encode_text(getText(), encoding_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        show_warning(this, QString(), tr_textbox("Could not write %1: %2").arg(path, file.errorString()));
}

} // namespace kelo
