#include "ui/widgets/tabbed_keycodes.h"

#include "core/keycodes/keycode.h"
#include "ui/constants.h"
#include "ui/widgets/filtered_tabbed_keycodes.h"
#include "ui/widgets/keycode_search_results.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelo {

namespace {

// Returned by reference so that make_tray and the destructor can assign it. It is null without a
// tray, which the static functions check for.
TabbedKeycodes*& tray_instance()
{
    static TabbedKeycodes* tray = nullptr;
    return tray;
}

} // namespace

KeycodeTrayTarget::~KeycodeTrayTarget()
{
    TabbedKeycodes::forget_target(this);
}

namespace {

// Most of the screen's height the tray asks for as its minimum.
constexpr double TRAY_SCREEN_SHARE = 0.4;

} // namespace

TabbedKeycodes::TabbedKeycodes(QWidget* parent) : QWidget(parent)
{
    KeycodeDisplay::notify_keymap_override(this);
}

void TabbedKeycodes::ensure_built()
{
    if (built_)
        return;
    built_ = true;
    search_field_ = new QLineEdit(this);
    search_field_->setPlaceholderText(
        QCoreApplication::translate("TabbedKeycodes", "Search keycodes by name, label or description"));
    search_field_->setClearButtonEnabled(true);
    search_field_->setAccessibleName(QCoreApplication::translate("TabbedKeycodes", "Search keycodes"));
    search_field_->installEventFilter(this);
    connect(search_field_, &QLineEdit::textChanged, this, [this] { update_search(); });
    connect(search_field_, &QLineEdit::returnPressed, this, [this] { choose_first_match(); });

    // The pages read the registry (and the language's labels) as they stand now.
    all_keycodes_ = new FilteredTabbedKeycodes(keycode_filter_any, this);
    basic_keycodes_ = new FilteredTabbedKeycodes(keycode_filter_masked, this);
    search_results_ = new KeycodeSearchResults(this);
    for (FilteredTabbedKeycodes* picker : {all_keycodes_, basic_keycodes_}) {
        connect(picker, &FilteredTabbedKeycodes::keycode_changed, this, &TabbedKeycodes::keycode_changed);
        connect(picker, &FilteredTabbedKeycodes::anykey, this, &TabbedKeycodes::anykey);
    }
    connect(search_results_, &KeycodeSearchResults::keycode_changed, this, &TabbedKeycodes::on_keycode_changed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(search_field_);
    column->addWidget(all_keycodes_, 1);
    column->addWidget(basic_keycodes_, 1);
    column->addWidget(search_results_, 1);
    // Shown or hidden by hand, so that a picker made while on screen shows at once.
    search_field_->show();
    show_current_page();
}

QSize TabbedKeycodes::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    if (!is_tray_)
        return size;
    // The pages scroll, so their own minimum holds one row; the others are asked for on top, with the layout's
    // spacing around each button.
    const int row = static_cast<int>(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO)) +
                    2 * style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    int height = size.height() + (TRAY_MINIMUM_ROWS - 1) * row;
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        height = std::min(height, static_cast<int>(screen->availableSize().height() * TRAY_SCREEN_SHARE));
    size.setHeight(std::max(size.height(), height));
    return size;
}

QSize TabbedKeycodes::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // The tray sits under editors that scroll too, and asks for its rows as the window was laid out for them.
    if (!is_tray_)
        size.setHeight(minimumSizeHint().height());
    return size;
}

// QWidget's show and hide both come through this virtual, so building here covers every way of
// showing the picker. It comes before the base call so that the children appear together with it.
void TabbedKeycodes::setVisible(bool visible)
{
    if (visible)
        ensure_built();
    QWidget::setVisible(visible);
}

FilteredTabbedKeycodes* TabbedKeycodes::all_keycodes()
{
    ensure_built();
    return all_keycodes_;
}

FilteredTabbedKeycodes* TabbedKeycodes::basic_keycodes()
{
    ensure_built();
    return basic_keycodes_;
}

QLineEdit* TabbedKeycodes::search_field()
{
    ensure_built();
    return search_field_;
}

KeycodeSearchResults* TabbedKeycodes::search_results()
{
    ensure_built();
    return search_results_;
}

TabbedKeycodes::~TabbedKeycodes()
{
    KeycodeDisplay::unregister_keymap_override(this);
    // Other pickers can exist beside the tray, and their end must not clear its pointer.
    if (tray_instance() == this)
        tray_instance() = nullptr;
}

void TabbedKeycodes::recreate_keycode_buttons()
{
    if (!built_)
        return;
    all_keycodes_->recreate_keycode_buttons();
    basic_keycodes_->recreate_keycode_buttons();
    // Repeats a search in progress, so that the results follow the registry too.
    update_search();
}

void TabbedKeycodes::set_keycode_filter(KeycodeFilter filter)
{
    filter_ = filter;
    if (!built_)
        return;
    show_current_page();
    update_search();
}

void TabbedKeycodes::show_current_page()
{
    // Text of spaces alone does not count as a search and leaves the pages up.
    const bool searching = !search_field_->text().trimmed().isEmpty();
    search_results_->setVisible(searching);
    all_keycodes_->setVisible(!searching && filter_ != keycode_filter_masked);
    basic_keycodes_->setVisible(!searching && filter_ == keycode_filter_masked);
}

void TabbedKeycodes::update_search()
{
    show_current_page();
    // isVisibleTo ignores whether the picker itself is on screen, so a search in a hidden picker
    // is kept up to date as well.
    if (search_results_->isVisibleTo(this))
        search_results_->search(search_field_->text(), filter_);
}

void TabbedKeycodes::choose_first_match()
{
    // Return does nothing without a search or without matches; the emptiness test also guards
    // front() below.
    if (!built_ || !search_results_->isVisibleTo(this) || search_results_->matches().empty())
        return;
    on_keycode_changed(search_results_->matches().front()->qmk_id());
}

void TabbedKeycodes::on_keycode_changed(const QString& code)
{
    emit keycode_changed(Keycode::normalize(code));
}

bool TabbedKeycodes::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the search field ends the search, back to the pages.
    if (watched == search_field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !search_field_->text().isEmpty()) {
        search_field_->clear();
        // The key is used up here. With an empty field Escape is passed on, so whatever surrounds
        // the picker can still react to it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabbedKeycodes::on_keymap_override()
{
    // The language's labels are searched too, so the matches may change with it.
    if (built_ && search_results_->isVisibleTo(this))
        search_results_->search(search_field_->text(), filter_);
}

void TabbedKeycodes::make_tray()
{
    is_tray_ = true;
    tray_instance() = this;
    // The handlers read target_ at the time of the choice, so one connection serves each target in
    // turn, and a choice made with no target is dropped.
    connect(this, &TabbedKeycodes::keycode_changed, this, [this](const QString& keycode) {
        if (target_)
            target_->on_keycode_changed(keycode);
    });
    connect(this, &TabbedKeycodes::anykey, this, [this] {
        if (target_)
            target_->on_anykey();
    });
}

TabbedKeycodes* TabbedKeycodes::tray()
{
    return tray_instance();
}

void TabbedKeycodes::serve(KeycodeTrayTarget* target, KeycodeFilter filter)
{
    set_keycode_filter(filter);
    show();
    // The new target is in place before the previous one lets go, so that the previous one sees the tray is no
    // longer its own and leaves it open.
    KeycodeTrayTarget* previous = std::exchange(target_, target);
    if (previous && previous != target)
        previous->deselect();
}

void TabbedKeycodes::dismiss()
{
    // Taken first: a target's deselect may itself close the tray.
    KeycodeTrayTarget* target = std::exchange(target_, nullptr);
    if (target)
        target->deselect();
    hide();
}

void TabbedKeycodes::open_tray(KeycodeTrayTarget* target, KeycodeFilter filter)
{
    if (TabbedKeycodes* tray = tray_instance())
        tray->serve(target, filter);
}

void TabbedKeycodes::close_tray()
{
    if (TabbedKeycodes* tray = tray_instance())
        tray->dismiss();
}

// Called from the target's base destructor, when its derived part is already gone, so deselect
// must not be called here. For a target the tray does not serve, nothing happens.
void TabbedKeycodes::forget_target(KeycodeTrayTarget* target)
{
    TabbedKeycodes* tray = tray_instance();
    if (tray && tray->target_ == target) {
        tray->target_ = nullptr;
        tray->hide();
    }
}

} // namespace kelo
