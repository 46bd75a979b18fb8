/*
 * Builds the picker's pages, turning filtered groups of keycodes into clickable buttons, with a
 * picker keyboard above them where one is named. A Tab gives every alternative its keycodes, but
 * an alternative only stores them until its widgets are needed, either to measure its keyboard or
 * to show it. On a resize, or a first showing without a choice, the Tab picks the alternative that
 * fits. Clicks travel upwards as keycode_changed, from button or keyboard through the alternative
 * to the Tab.
 */
#include "ui/widgets/keycode_tab.h"

#include "ui/constants.h"
#include "ui/widgets/display_keyboard.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/square_button.h"

#include <QScrollBar>

#include <QVBoxLayout>
#include <algorithm>

namespace kelo {

KeycodeList filtered_keycodes(const std::vector<KeycodeGroup>& groups, KeycodeFilter filter)
{
    const KeycodeRegistry& registry = keycode_registry();
    KeycodeList out;
    for (KeycodeGroup group : groups) {
        // Each group is a pointer to a registry member, so the list is read afresh on every call.
        // A keycode in two of the groups appears twice.
        for (const KeycodePtr& kc : registry.*group) {
            if (keycode_filter_accepts(filter, kc->qmk_id()))
                out.push_back(kc);
        }
    }
    return out;
}

AlternativeDisplay::AlternativeDisplay(const QString& keyboard, bool with_any, QWidget* parent)
    : QWidget(parent), keyboard_name_(keyboard), with_any_(with_any)
{
}

void AlternativeDisplay::set_keycodes(KeycodeList keycodes)
{
    // Stored even when nothing is built yet, because ensure_built() makes its buttons from this
    // list.
    keycodes_ = std::move(keycodes);
    if (!built_)
        return;
    // Most pages list the same names for every keyboard; their buttons take the new entries instead of being made
    // again, which would cost a widget each.
    const bool same_names = std::equal(keycodes_.begin(), keycodes_.end(), buttons_.begin(), buttons_.end(),
                                       [](const KeycodePtr& kc, const SquareButton* button) {
                                           // Lists of different length never compare equal, and a
                                           // button without a keycode also forces a rebuild.
                                           return button->keycode() && button->keycode()->qmk_id() == kc->qmk_id();
                                       });
    if (!same_names) {
        make_buttons();
        return;
    }
    // Equal names imply equal counts, so one index serves both lists. The click handlers captured
    // the name, which is unchanged, and need no reconnecting.
    for (std::size_t i = 0; i < keycodes_.size(); ++i)
        reuse_keycode_button(*buttons_[i], keycodes_[i]);
    relabel_buttons(buttons_);
}

void AlternativeDisplay::ensure_built()
{
    if (built_)
        return;
    // Set before make_buttons() runs, because the relabel() at its end does nothing while this is
    // false.
    built_ = true;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (!keyboard_name_.isEmpty()) {
        keyboard_ = new DisplayKeyboard(keyboard_name_, this);
        connect(keyboard_, &DisplayKeyboard::keycode_changed, this, &AlternativeDisplay::keycode_changed);
        column->addWidget(keyboard_, 0, Qt::AlignHCenter);
    }
    flow_ = new FlowLayout();
    column->addLayout(flow_);
    // Added ahead of the keycode buttons so that it leads the flow. It is not in buttons_, so
    // rebuilding them leaves it in place.
    if (with_any_) {
        any_button_ = new SquareButton(this);
        any_button_->setRelSize(KEYCODE_BTN_RATIO);
        any_button_->setText(QStringLiteral("Any"));
        connect(any_button_, &QPushButton::clicked, this, [this] { emit keycode_changed(QStringLiteral("Any")); });
        flow_->addWidget(any_button_);
    }
    make_buttons();
}

void AlternativeDisplay::make_buttons()
{
    for (SquareButton* button : buttons_) {
        // Each button leaves the flow before it is deleted, so the layout keeps no entry for a
        // widget that is gone.
        flow_->removeWidget(button);
        delete button;
    }
    buttons_.clear();
    buttons_.reserve(keycodes_.size());
    for (const KeycodePtr& kc : keycodes_) {
        SquareButton* button = make_keycode_button(kc, this);
        const QString qmk_id = kc->qmk_id();
        connect(button, &QPushButton::clicked, this, [this, qmk_id] { emit keycode_changed(qmk_id); });
        flow_->addWidget(button);
        buttons_.push_back(button);
    }
    relabel();
}

int AlternativeDisplay::required_width()
{
    if (keyboard_name_.isEmpty())
        return 0;
    // The width comes from the real keyboard widget, so asking for it builds the whole
    // alternative, buttons included.
    ensure_built();
    return keyboard_->sizeHint().width();
}

void AlternativeDisplay::relabel()
{
    if (!built_)
        return;
    relabel_buttons(buttons_);
    if (keyboard_)
        keyboard_->relabel();
}

QVBoxLayout* make_keycode_page(QScrollArea& area)
{
    // A bar that is always there keeps the usable width independent of the content's height;
    // select_alternative() subtracts its width.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    // Tab goes to the buttons, which the page scrolls into view; a stop at the page itself would show nothing.
    area.setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The area takes ownership of the content here.
    area.setWidget(content);
    return column;
}

// At least one alternative is required, since select_alternative() falls back to the last. The
// displays are created in the same order as the alternatives, and recreate_buttons() pairs them by
// index.
Tab::Tab(const QString& label, std::vector<KeycodeAlternative> alternatives, bool with_any, QWidget* parent)
    : QScrollArea(parent), label_(label), alternatives_(std::move(alternatives))
{
    QVBoxLayout* column = make_keycode_page(*this);
    QWidget* content = widget();
    for (const KeycodeAlternative& alternative : alternatives_) {
        auto* display = new AlternativeDisplay(alternative.keyboard, with_any, content);
        // Hidden explicitly, so that current_alternative() returns null until a choice is made.
        display->hide();
        connect(display, &AlternativeDisplay::keycode_changed, this, &Tab::keycode_changed);
        column->addWidget(display);
        displays_.push_back(display);
    }
    // Takes up the spare height, keeping the shown alternative at the top.
    column->addStretch(1);
}

void Tab::recreate_buttons(KeycodeFilter filter)
{
    for (std::size_t i = 0; i < alternatives_.size(); ++i)
        displays_[i]->set_keycodes(filtered_keycodes(alternatives_[i].groups, filter));
}

bool Tab::has_buttons() const
{
    for (const AlternativeDisplay* display : displays_) {
        if (!display->keycodes().empty())
            return true;
    }
    return false;
}

void Tab::relabel()
{
    for (AlternativeDisplay* display : displays_)
        display->relabel();
}

void Tab::select_alternative()
{
    const int available = width() - verticalScrollBar()->width();
    AlternativeDisplay* chosen = displays_.back();
    for (AlternativeDisplay* display : displays_) {
        // The keyboard must be strictly narrower than the space. With a page of 600 and a bar of
        // 15, 585 remain: of alternatives needing 700, 500 and 0, the second is chosen. If none
        // fits, the last is used. Stopping at the first fit also leaves later alternatives
        // unbuilt.
        if (display->required_width() < available) {
            chosen = display;
            break;
        }
    }
    // Measuring does not build an alternative without a keyboard, and the last one may never have
    // been shown, so the choice is built here.
    chosen->ensure_built();
    // Only what changes is hidden or shown, so that a resize that keeps the choice does not lay the page out anew.
    for (AlternativeDisplay* display : displays_)
        display->setVisible(display == chosen);
}

AlternativeDisplay* Tab::current_alternative() const
{
    for (AlternativeDisplay* display : displays_) {
        // Asks about the display's own hidden flag, because isVisible() would also be false
        // whenever the page itself is not on screen.
        if (!display->isHidden())
            return display;
    }
    return nullptr;
}

void Tab::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    select_alternative();
}

void Tab::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Keeps a choice made by an earlier resize and makes one only if there is none.
    if (!current_alternative())
        select_alternative();
}

// Its single alternative is also the last, so it is shown at any width.
SimpleTab::SimpleTab(const QString& label, std::vector<KeycodeGroup> groups, QWidget* parent)
    : Tab(label, {KeycodeAlternative{QString(), std::move(groups)}}, false, parent)
{
}

} // namespace kelo
