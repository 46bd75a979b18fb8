#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <initializer_list>
#include <vector>

class QWidget;

namespace kelo {

// One file dialog of the program: whether it opens or saves, the suffix a
// name without one gets, and its single name filter.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString default_suffix;
    QString name_filter;
};

// Every file dialog of the program goes through here, so that tests choose
// the file in advance (FileDialogAnswers) instead of driving a modal dialog.
// Returns the first selected file, or an empty string when the user
// cancelled.
QString choose_file(QWidget* parent, const FileDialogRequest& request);

// While one lives, no file dialog is shown: each is recorded and answered
// with the next path given in advance, or cancelled when none is left (an
// empty path also cancels). The innermost one answers.
//
//     FileDialogAnswers files{"/tmp/layout.klt"};
//     window.on_layout_save();          // saves to /tmp/layout.klt
//     EXPECT_EQ(files.shown()[0].name_filter, "Kelo layout (*.klt)");
class FileDialogAnswers {
public:
    FileDialogAnswers(std::initializer_list<QString> paths = {});
    ~FileDialogAnswers();
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    void add(const QString& path) { paths_.push_back(path); }
    const std::vector<FileDialogRequest>& shown() const { return shown_; }

    static FileDialogAnswers* current();
    QString answer(const FileDialogRequest& request);

private:
    FileDialogAnswers* previous_;
    std::deque<QString> paths_;
    std::vector<FileDialogRequest> shown_;
};

} // namespace kelo
