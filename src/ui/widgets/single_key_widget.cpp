#include "ui/widgets/single_key_widget.h"

#include "core/keycodes/keycode.h"
#include "ui/widgets/any_keycode_dialog.h"

#include <QMouseEvent>
#include <QPointer>

namespace kelo {

namespace {

// The one key: a plain 1 × 1 key at the origin, outside any layout option.
Key single_key()
{
    Key key;
    key.row = 0;
    key.col = 0;
    key.layout_index = -1;
    key.layout_option = -1;
    return key;
}

} // namespace

SingleKeyWidget::SingleKeyWidget(KeycodeFilter filter, QWidget* parent)
    : KeyboardWidget(nullptr, parent), filter_(filter)
{
    set_padding(1);
    set_keys({single_key()}, {});
    // Selected by mouse or by keyboard alike, the key gets the tray; let go of (Escape), it gives it back.
    connect(this, &KeyboardWidget::clicked, this,
            [this] { TabbedKeycodes::open_tray(this, active_mask() ? keycode_filter_masked : filter_); });
    connect(this, &KeyboardWidget::deselected, this, [this] {
        if (TabbedKeycodes* tray = TabbedKeycodes::tray(); tray && tray->target() == this)
            TabbedKeycodes::close_tray();
    });
    connect(this, &KeyboardWidget::anykey, this, &SingleKeyWidget::on_anykey);
    registration_.emplace(this);
}

SingleKeyWidget::~SingleKeyWidget() = default;

void SingleKeyWidget::set_keycode(const QString& kc)
{
    if (kc == keycode_ || !keycode_filter_accepts(filter_, kc))
        return;
    keycode_ = kc;
    show_keycode();
    emit changed();
}

void SingleKeyWidget::set_keycode_filter(std::optional<KeycodeFilter> filter)
{
    filter_ = filter.value_or(keycode_filter_any);
}

void SingleKeyWidget::on_keycode_changed(const QString& keycode)
{
    QString chosen = keycode;
    if (active_mask()) {
        if (!Keycode::is_basic(keycode))
            return;
        const KeycodePtr outer = Keycode::find_outer_keycode(keycode_);
        if (!outer)
            return;
        chosen = outer->qmk_id();
        chosen.replace(QStringLiteral("(kc)"), QStringLiteral("(%1)").arg(keycode));
    }
    set_keycode(chosen);
}

void SingleKeyWidget::on_anykey()
{
    if (!active_key())
        return;
    QString initial = keycode_;
    if (active_mask()) {
        if (const KeycodePtr inner = Keycode::find_inner_keycode(keycode_))
            initial = inner->qmk_id();
    }
    QPointer<SingleKeyWidget> self(this);
    AnyKeycodeDialog::ask(initial, this, [self](const QString& value) {
        if (self)
            self->on_keycode_changed(value);
    });
}

void SingleKeyWidget::deselect()
{
    KeyboardWidget::deselect();
}

void SingleKeyWidget::on_keymap_override()
{
    show_keycode();
}

void SingleKeyWidget::show_keycode()
{
    if (widgets().empty())
        return;
    display_keycode(*widgets().front(), keycode_);
    update();
}

void SingleKeyWidget::mousePressEvent(QMouseEvent* event)
{
    // A hit opens the tray through clicked(); a press beside the key closes it, whoever it served.
    KeyboardWidget::mousePressEvent(event);
    if (enabled() && !active_key())
        TabbedKeycodes::close_tray();
}

void SingleKeyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken here, so that a page around the selector does not close the tray it just opened.
    event->accept();
}

} // namespace kelo
