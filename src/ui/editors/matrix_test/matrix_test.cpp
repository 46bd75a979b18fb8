#include "ui/editors/matrix_test/matrix_test.h"

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/keyboard_scroll_area.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/keyboard_widget_accessible.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelo {

namespace {

QString tr_matrix(const char* text)
{
    return QCoreApplication::translate("MatrixTest", text);
}

// The attempts of each request of a poll: a keyboard that misses three
// replies in a row is taken as gone.
constexpr int POLL_RETRIES = 3;

// Chattering switches are named in this colour.
const QColor CHATTER_COLOR(0xe0, 0x40, 0x40);

} // namespace

namespace {

// Typing on the keyboard under test must not edit, open or reboot anything:
// while the tester's window is the active one and no dialog is open over it,
// its key presses and shortcuts end here. A dialog is another window and
// keeps its keys.
class TesterKeyShield : public QObject {
public:
    TesterKeyShield(QWidget* inside, QObject* parent) : QObject(parent), inside_(inside) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        const QWidget* active = QApplication::activeWindow();
        if (!active || active != inside_->window() || QApplication::activeModalWidget())
            return false;
        // An accepted override keeps the key from being taken as a shortcut.
        event->accept();
        return true;
    }

private:
    QWidget* inside_;
};

// Shows what the tester knows of a switch (held down now; pressed since the reset) and tells assistive technology
// what of it changed.
void show_switch(KeyboardWidget* view, KeyWidget* key, bool pressed, bool on)
{
    QAccessible::State changed;
    changed.pressed = key->pressed() != pressed;
    changed.checked = key->on() != on;
    key->setPressed(pressed);
    key->setOn(on);
    if (changed.pressed || changed.checked)
        notify_keyboard_widget_key_state(view, key, changed);
}

} // namespace

MatrixTest::MatrixTest(const LayoutChoices* layout_editor)
{
    keyboard_widget_ = new KeyboardWidget(layout_editor);
    keyboard_widget_->set_enabled(false);

    unlock_label_ = new QLabel(tr_matrix("Unlock the keyboard before testing:"));
    unlock_button_ = new QPushButton(tr_matrix("Unlock"));
    reset_button_ = new QPushButton(tr_matrix("Reset"));
    connect(unlock_button_, &QPushButton::clicked, this, guarded("MatrixTest::unlock", [this] { unlock(); }));
    connect(reset_button_, &QPushButton::clicked, this, guarded("MatrixTest::reset", [this] { reset(); }));

    stock_firmware_label_ =
        new QLabel(tr_matrix("Stock QMK firmware reports every switch as open unless it was built to allow the matrix "
                             "tester: if no key lights up while you press keys, that is why."));
    stock_firmware_label_->setWordWrap(true);
    stock_firmware_label_->hide();
    stopped_label_ = new QLabel();
    stopped_label_->setWordWrap(true);
    stopped_label_->hide();

    key_shield_ = new TesterKeyShield(keyboard_widget_, this);

    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(unlock_label_);
    row->addWidget(unlock_button_);
    row->addWidget(reset_button_);

    // Scrolls rather than pushing the window past the screen for a full-size keyboard.
    addWidget(new KeyboardScrollArea(keyboard_widget_), 0, Qt::AlignHCenter);
    addWidget(stock_firmware_label_);
    addWidget(stopped_label_);
    addLayout(row);

    timer_.setInterval(POLL_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, guarded("MatrixTest::poll", [this] { poll(clock_.elapsed()); }));
    clock_.start();
}

MatrixTest::~MatrixTest()
{
    qApp->removeEventFilter(key_shield_);
}

bool MatrixTest::valid() const
{
    const Keyboard* kb = keyboard();
    return kb && dynamic_cast<const KeloKeyboard*>(device().get()) &&
           matrix_tester_supported(kb->kelo_protocol(), kb->via_protocol(), kb->rows(), kb->cols());
}

void MatrixTest::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    const bool is_valid = valid();
    keyboard_widget_->setEnabled(is_valid);
    if (!is_valid)
        return;
    const Keyboard& kb = *keyboard();
    keyboard_widget_->set_keys(kb.keys(), kb.encoders());
    presses_.clear();
    seen_pressed_ = false;
    // A keyboard without the extension has no lock to open.
    const bool has_lock = kb.kelo_protocol() >= 0;
    unlock_label_->setVisible(has_lock);
    unlock_button_->setVisible(has_lock);
    stock_firmware_label_->setVisible(!has_lock);
    stopped_label_->hide();
    keyboard_widget_->update_layout();
    keyboard_widget_->update();
}

void MatrixTest::activate()
{
    // Not a keyboard grab: a grab sends every key to one widget, dialogs'
    // Escape and Enter included, and the window's shortcuts still fire.
    qApp->installEventFilter(key_shield_);
    takes_keys_ = true;
    stopped_label_->hide();
    timer_.start();
}

void MatrixTest::deactivate()
{
    qApp->removeEventFilter(key_shield_);
    takes_keys_ = false;
    timer_.stop();
}

void MatrixTest::stop_polling(const QString& why)
{
    // The keyboard grab is kept here and ends with deactivate(). activate() hides the message and
    // starts the timer again.
    timer_.stop();
    stopped_label_->setText(why);
    stopped_label_->show();
}

void MatrixTest::poll(qint64 now_ms)
{
    if (!valid()) {
        timer_.stop();
        return;
    }
    Keyboard& kb = *keyboard();
    std::optional<QByteArray> reply;
    try {
        // Stock firmware has no lock and is never asked (the status is 1).
        if (kb.get_unlock_status(POLL_RETRIES) != 1) {
            unlock_label_->show();
            unlock_button_->show();
            return;
        }
        if (kb.kelo_protocol() >= 0) {
            unlock_label_->hide();
            unlock_button_->hide();
        }
        reply = kb.matrix_poll();
    } catch (const std::exception& e) {
        stop_polling(tr_matrix("The keyboard stopped answering, so testing has stopped: %1\n"
                               "Show this tab again to test again.")
                         .arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!reply) {
        timer_.stop();
        return;
    }
    const std::set<MatrixPosition> closed = decode_matrix_state(*reply, kb.rows(), kb.cols());
    presses_.update(closed, now_ms);
    show_presses(closed);
}

void MatrixTest::show_presses(const std::set<MatrixPosition>& closed)
{
    const Keyboard& kb = *keyboard();
    if (!closed.empty() && !seen_pressed_) {
        seen_pressed_ = true;
        stock_firmware_label_->hide();
    }
    for (KeyWidget* key : keyboard_widget_->widgets()) {
        const auto& desc = key->desc();
        if (!desc.row || !desc.col || *desc.row < 0 || *desc.row >= kb.rows() || *desc.col < 0 ||
            *desc.col >= kb.cols())
            continue;
        const MatrixPosition position(*desc.row, *desc.col);
        const bool down = closed.count(position) > 0;
        show_switch(keyboard_widget_, key, down, key->on() || down);
        const int presses = presses_.presses(position);
        const int chatters = presses_.chatters(position);
        if (chatters > 0) {
            // Short enough for the smallest key; the tooltip says the rest.
            key->setText(QStringLiteral("!%1").arg(chatters));
            key->setColor(CHATTER_COLOR);
            key->setToolTip(tr_matrix("Pressed %1 times; %2 of the presses came within %3 ms of the one before: "
                                      "the switch may be worn or bouncing.")
                                .arg(presses)
                                .arg(chatters)
                                .arg(CHATTER_INTERVAL_MS));
        } else if (presses > 0) {
            key->setToolTip(tr_matrix("Pressed %1 times").arg(presses));
        }
    }
    keyboard_widget_->update_layout();
    keyboard_widget_->update();
}

void MatrixTest::reset()
{
    presses_.clear();
    for (KeyWidget* key : keyboard_widget_->widgets()) {
        show_switch(keyboard_widget_, key, false, false);
        key->setText(QString());
        key->setColor(std::nullopt);
        key->setToolTip(QString());
    }
    keyboard_widget_->update_layout();
    keyboard_widget_->update();
}

void MatrixTest::unlock()
{
    // The label and button are not touched here: the next poll() reads the lock status and hides
    // them once it is open.
    if (Keyboard* kb = keyboard())
        Unlocker::unlock(*kb);
}

} // namespace kelo
