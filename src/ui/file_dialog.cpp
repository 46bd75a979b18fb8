/*
 * Gets a file path from a modal QFileDialog or, while a FileDialogAnswers lives, from its queue of
 * prepared paths. Each such object remembers the one installed before it and puts it back when it
 * goes, with one pointer here naming the one in force.
 */
#include "ui/file_dialog.h"

#include "ui/nested_wait.h"

#include <QFileDialog>

namespace kelo {

namespace {

FileDialogAnswers* installed_answers = nullptr;

} // namespace

QString choose_file(QWidget* parent, const FileDialogRequest& request)
{
    // Asked before the dialog is built, so neither `parent` nor a nested wait plays a part in a
    // prepared answer.
    if (FileDialogAnswers* answers = FileDialogAnswers::current())
        return answers->answer(request);
    QFileDialog dialog(parent);
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening must name a file that is there; saving may name a new one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setNameFilters({request.name_filter});
    const NestedWait wait;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

FileDialogAnswers::FileDialogAnswers(std::initializer_list<QString> paths) : previous_(installed_answers), paths_(paths)
{
    installed_answers = this;
}

FileDialogAnswers::~FileDialogAnswers()
{
    if (installed_answers == this)
        installed_answers = previous_;
}

FileDialogAnswers* FileDialogAnswers::current()
{
    return installed_answers;
}

QString FileDialogAnswers::answer(const FileDialogRequest& request)
{
    // Recorded before the queue is looked at, so shown() also holds the requests that end up
    // cancelled.
    shown_.push_back(request);
    if (paths_.empty())
        return QString();
    QString path = paths_.front();
    paths_.pop_front();
    return path;
}

} // namespace kelo
