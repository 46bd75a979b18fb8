#include "ui/unlocker_dialog.h"

#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_notifier.h"
#include "ui/editor_host.h"
#include "ui/message_box.h"
#include "ui/nested_wait.h"
#include "ui/widgets/display_keycode.h"
#include "ui/widgets/keyboard_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kelo {

namespace {

QString tr_unlocker(const char* text)
{
    return QCoreApplication::translate("Unlocker", text);
}

// The picture at half size: every key and encoder, the ones to hold drawn
// "on", each labelled with what it does on the first layer so the user
// finds it on the keyboard.
void show_keys_to_hold(KeyboardWidget& view, Keyboard& keyboard, const std::vector<std::pair<int, int>>& hold)
{
    view.set_enabled(false);
    view.set_scale(0.5);
    view.set_keys(keyboard.keys(), keyboard.encoders());
    for (KeyWidget* key : view.widgets()) {
        const auto& desc = key->desc();
        if (!desc.row || !desc.col)
            continue;
        const std::pair<int, int> position(*desc.row, *desc.col);
        key->setOn(std::find(hold.begin(), hold.end(), position) != hold.end());
        const auto code = keyboard.layout().find({0, position.first, position.second});
        if (code != keyboard.layout().end())
            display_keycode(*key, code->second);
    }
    view.update_layout();
}

} // namespace

UnlockerDialog::UnlockerDialog(UnlockSession& session, const LayoutChoices* layout_editor, int poll_interval_ms,
                               QWidget* parent)
    : QDialog(parent), session_(session)
{
    // The lighter background is the dialog's own: a rule for every child
    // would also become the key picture's button colour, and the keys,
    // painted in it, would vanish into the background.
    setObjectName(QStringLiteral("unlocker_dialog"));
    setStyleSheet(QStringLiteral("#unlocker_dialog { background-color: %1 }")
                      .arg(QApplication::palette().color(QPalette::Button).lighter(130).name()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr_unlocker("In order to proceed, the keyboard must be set into unlocked mode.\n"
                                             "You should only perform this operation on computers that you trust.")));
    layout->addWidget(new QLabel(tr_unlocker("To exit this mode, you will need to replug the keyboard\n"
                                             "or select Security->Lock from the menu.")));
    layout->addWidget(
        new QLabel(tr_unlocker("Press and hold the following keys until the progress bar below fills up:")));

    keyboard_reference_ = new KeyboardWidget(layout_editor);
    show_keys_to_hold(*keyboard_reference_, session.keyboard(), session.keys());
    layout->addWidget(keyboard_reference_, 0, Qt::AlignHCenter);

    progress_ = new QProgressBar();
    layout->addWidget(progress_);

    // A title bar without a close button: the dialog ends with the unlock.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &UnlockerDialog::poll);
    progress_->setMaximum(1);
    progress_->setValue(0);
    session_.start();
    timer_->start(poll_interval_ms);
}

UnlockerDialog::~UnlockerDialog() = default;

void UnlockerDialog::poll()
{
    bool unlocked = false;
    try {
        unlocked = session_.poll();
    } catch (const std::exception& e) {
        // The keyboard went away or stopped answering: nobody can finish the
        // unlock, and a dialog without a close button must not stay.
        timer_->stop();
        failure_ = QString::fromUtf8(e.what());
        done(0);
        return;
    }
    progress_->setMaximum(session_.maximum());
    progress_->setValue(session_.value());
    if (unlocked) {
        timer_->stop();
        accept();
    }
}

void UnlockerDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog; the unlock is not something to leave.
    event->ignore();
}

void UnlockerDialog::closeEvent(QCloseEvent* event)
{
    // Closing through the window system (a keyboard shortcut of the desktop)
    // is refused as the missing close button is.
    event->ignore();
}

DialogUnlockForm::DialogUnlockForm(EditorHost& host, QWidget* window,
                                   std::function<const LayoutChoices*()> layout_editor)
    : host_(host), window_(window), layout_editor_(std::move(layout_editor))
{
}

int DialogUnlockForm::run(UnlockSession& session)
{
    ScopedUiLock lock(host_);
    std::optional<int> result;
    QString failure;
    {
        UnlockerDialog dialog(session, layout_editor_(), poll_interval_ms_, window_);
        dialog_ = &dialog;
        // Nobody can hold the keys of a keyboard that left.
        QObject::connect(&session.keyboard().notifier(), &KeyboardNotifier::left, &dialog,
                         [&dialog] { dialog.done(0); });
        const NestedWait wait;
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        // Not exec(): the operation that asked for the unlock waits here
        // while the event loop runs the dialog.
        if (!result)
            loop.exec();
        failure = dialog.failure();
        dialog_ = nullptr;
    }
    lock.unlock();
    // A keyboard that left is told about by what asked for the unlock.
    if (!failure.isEmpty() && !session.keyboard().gone())
        show_warning(window_, QString(),
                     tr_unlocker("The keyboard stopped answering, so it was not unlocked.") + QStringLiteral("\n\n") +
                         failure);
    return result.value_or(0);
}

} // namespace kelo
