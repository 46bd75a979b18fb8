#include "ui/widgets/keyboard_widget.h"

#include "ui/constants.h"
#include "ui/themes.h"
#include "ui/widgets/focus_frame.h"
#include "ui/widgets/keyboard_widget_accessible.h"
#include "ui/widgets/layout_choices.h"
#include "ui/widgets/size_unit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace kelo {

namespace {

// Real keyboards are a few dozen key units across and keys a few units long. Anything far outside is a broken
// definition; it is clamped to these bounds so the drawing stays a size a window can hold.
constexpr double KEY_POSITION_LIMIT = 200;
constexpr double KEY_SIZE_MIN = 0.1;
constexpr double KEY_SIZE_MAX = 50;

// Start value of the smallest-corner searches: beyond any clamped position.
constexpr double FAR_AWAY = 1000000.0;

// Pixel widths of the selected key's outline.
constexpr double SELECTION_WIDTH = 2;
constexpr double SELECTION_FOCUSED_WIDTH = 3;

// The flag is only ever set, never cleared, so one flag can collect the result of many calls: 250
// within -200 to 200 gives 200 and sets it, 15 leaves it as it was. NaN compares unequal to every
// number, so it is reported too.
double clamped(double value, double low, double high, bool& changed)
{
    const double result = std::isfinite(value) ? std::clamp(value, low, high) : 0.0;
    if (result != value)
        changed = true;
    return result;
}

// The record with every position and size inside the drawable bounds; `changed` tells whether one was outside.
Key drawable(Key key, bool& changed)
{
    const double p = KEY_POSITION_LIMIT;
    key.x = clamped(key.x, -p, p, changed);
    key.y = clamped(key.y, -p, p, changed);
    key.x2 = clamped(key.x2, -KEY_SIZE_MAX, KEY_SIZE_MAX, changed);
    key.y2 = clamped(key.y2, -KEY_SIZE_MAX, KEY_SIZE_MAX, changed);
    key.width = clamped(key.width, KEY_SIZE_MIN, KEY_SIZE_MAX, changed);
    key.height = clamped(key.height, KEY_SIZE_MIN, KEY_SIZE_MAX, changed);
    key.width2 = clamped(key.width2, KEY_SIZE_MIN, KEY_SIZE_MAX, changed);
    key.height2 = clamped(key.height2, KEY_SIZE_MIN, KEY_SIZE_MAX, changed);
    key.rotation_x = clamped(key.rotation_x, -p, p, changed);
    key.rotation_y = clamped(key.rotation_y, -p, p, changed);
    key.rotation_angle = clamped(key.rotation_angle, -360, 360, changed);
    return key;
}

QPointF centre(const KeyWidget& key)
{
    return key.bounds().center();
}

} // namespace

KeyboardWidget::KeyboardWidget(const LayoutChoices* layout_editor, QWidget* parent)
    : QWidget(parent), layout_editor_(layout_editor), padding_(KEYBOARD_WIDGET_PADDING)
{
    // The factory has to be registered before Qt first asks for this widget's accessible
    // interface, or Qt would settle for a plain one without the keys.
    install_keyboard_widget_accessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Without keys this yields a size of twice the padding, so the size hints hold a usable value
    // before set_keys is called.
    update_layout();
}

KeyboardWidget::~KeyboardWidget() = default;

void KeyboardWidget::set_keys(const std::vector<Key>& keys, const std::vector<Key>& encoders)
{
    // The old keys go, so a selection would point at nothing (and an editor would write to a matrix position of a
    // keyboard no longer shown).
    const bool had_selection = active_key_ != nullptr;
    // With the selection cleared first, update_layout below finds none and stays silent;
    // deselected() then goes out once, at the end, when widgets() already holds the new keys.
    // widgets_ points into the two owning lists, so it is emptied along with them.
    active_key_ = nullptr;
    active_mask_ = false;
    widgets_.clear();
    common_widgets_.clear();
    widgets_for_layout_.clear();

    int clamped_count = 0;
    auto add = [&](std::unique_ptr<KeyWidget> widget) {
        // A layout index of -1 marks a key that belongs to no layout option and is shown whatever
        // is chosen.
        auto& target = widget->desc().layout_index == -1 ? common_widgets_ : widgets_for_layout_;
        target.push_back(std::move(widget));
    };
    for (const Key& key : keys) {
        bool changed = false;
        add(std::make_unique<KeyWidget>(drawable(key, changed)));
        // Counts records, not fields: a key with both x and width out of range adds one.
        clamped_count += changed ? 1 : 0;
    }
    for (const Key& key : encoders) {
        bool changed = false;
        add(std::make_unique<EncoderWidget>(drawable(key, changed)));
        clamped_count += changed ? 1 : 0;
    }
    if (clamped_count > 0)
        qWarning("keyboard layout: %d key(s) lie or reach outside the drawable range and are drawn clamped to it",
                 clamped_count);
    update_layout();
    if (had_selection)
        emit deselected();
}

void KeyboardWidget::place_widgets()
{
    const double f = size_unit(*this);
    widgets_.clear();
    for (const auto& key : common_widgets_) {
        key->update_position(f);
        widgets_.push_back(key.get());
    }

    // Top-left corner of each (layout option, variant), so that the chosen variant can be drawn where variant 0 is.
    std::map<std::pair<int, int>, QPointF> corner;
    for (const auto& key : widgets_for_layout_) {
        key->update_position(f);
        const auto id = std::make_pair(key->desc().layout_index, key->desc().layout_option);
        auto it = corner.try_emplace(id, FAR_AWAY, FAR_AWAY).first;
        const QRectF bounds = key->bounds();
        it->second = QPointF(std::min(it->second.x(), bounds.left()), std::min(it->second.y(), bounds.top()));
    }
    for (const auto& key : widgets_for_layout_) {
        const int index = key->desc().layout_index;
        const int choice = layout_editor_ ? layout_editor_->get_choice(index) : 0;
        if (key->desc().layout_option != choice)
            continue;
        double shift_x = 0;
        double shift_y = 0;
        // A layout option whose variant 0 has no keys gives no place to move to: its keys stay where they are.
        const auto zero = corner.find({index, 0});
        if (zero != corner.end()) {
            const QPointF own = corner.at({index, choice});
            shift_x = own.x() - zero->second.x();
            shift_y = own.y() - zero->second.y();
        }
        key->update_position(f, -shift_x, -shift_y);
        widgets_.push_back(key.get());
    }

    double top_x = FAR_AWAY;
    double top_y = FAR_AWAY;
    for (const KeyWidget* key : widgets_) {
        if (key->desc().decal)
            continue;
        top_x = std::min(top_x, key->bounds().left());
        top_y = std::min(top_y, key->bounds().top());
    }
    if (top_x == FAR_AWAY)
        top_x = top_y = 0;
    for (KeyWidget* key : widgets_)
        key->update_position(key->scale(), key->shift_x() - top_x + padding_, key->shift_y() - top_y + padding_);
}

void KeyboardWidget::update_layout()
{
    place_widgets();
    // Decals go only after placing, and from here on they are neither painted, hit, selected nor
    // counted in the size.
    std::erase_if(widgets_, [](const KeyWidget* key) { return key->desc().decal; });
    // Compares y first and x only when y is equal, without tolerance: a key set slightly lower
    // than its neighbours comes after their whole row. The sort is stable, so keys at the same
    // spot keep the order of place_widgets, common keys first.
    std::stable_sort(widgets_.begin(), widgets_.end(), [](const KeyWidget* a, const KeyWidget* b) {
        return std::make_pair(a->rect().y(), a->rect().x()) < std::make_pair(b->rect().y(), b->rect().x());
    });
    // A selected key that is no longer shown (its variant was unchosen) cannot stay selected.
    if (active_key_ && std::find(widgets_.begin(), widgets_.end(), active_key_) == widgets_.end()) {
        // The pointer is still valid here, as an unchosen key stays owned by widgets_for_layout_;
        // it merely left the list that is drawn.
        active_key_ = nullptr;
        active_mask_ = false;
        emit deselected();
    }

    double max_w = 0;
    double max_h = 0;
    for (const KeyWidget* key : widgets_) {
        // The bounds already include the shift by the padding, which is therefore scaled with
        // them. A right edge at 305 with scale 2 and padding 5 gives 610, and 620 once both
        // paddings are added below.
        max_w = std::max(max_w, key->bounds().right() * scale_);
        max_h = std::max(max_h, key->bounds().bottom() * scale_);
    }
    width_ = static_cast<int>(std::lround(max_w + 2 * padding_));
    height_ = static_cast<int>(std::lround(max_h + 2 * padding_));
    update();
    // Makes the surrounding layout ask for the size hints again, which return the new width_ and
    // height_.
    updateGeometry();
}

std::pair<KeyWidget*, bool> KeyboardWidget::hit_test(const QPointF& pos) const
{
    // Polygons are unscaled, so the position is brought to their units: at scale 2, a click at
    // (100, 60) is tested as (50, 30).
    const QPointF point = pos / scale_;
    for (KeyWidget* key : widgets_) {
        // The inner part is tested before the whole key, because a point inside it may lie in the
        // outer polygon as well. Where keys overlap, the first in keymap order wins.
        if (key->masked() && key->mask_polygon().containsPoint(point, Qt::OddEvenFill))
            return {key, true};
        if (key->polygon().containsPoint(point, Qt::OddEvenFill))
            return {key, false};
    }
    return {nullptr, false};
}

void KeyboardWidget::select(KeyWidget* key, bool inner)
{
    if (!key) {
        deselect();
        return;
    }
    const KeyWidget* previous = active_key_;
    active_key_ = key;
    active_mask_ = inner && key->masked();
    update();
    notify_keyboard_widget_selection(this, previous);
    emit clicked();
}

void KeyboardWidget::select_next()
{
    if (!active_key_)
        return;
    const auto it = std::find(widgets_.begin(), widgets_.end(), active_key_);
    // The first key serves as the wrap-around target. The list cannot be empty here, since
    // update_layout drops a selection that is not in it.
    KeyWidget* next = widgets_.front();
    if (it != widgets_.end() && std::next(it) != widgets_.end())
        next = *std::next(it);
    select(next, false);
}

void KeyboardWidget::deselect()
{
    if (!active_key_)
        return;
    const KeyWidget* previous = active_key_;
    active_key_ = nullptr;
    active_mask_ = false;
    notify_keyboard_widget_selection(this, previous);
    emit deselected();
    update();
}

void KeyboardWidget::set_enabled(bool enabled)
{
    enabled_ = enabled;
    // A view the user cannot select in (a preview) takes no keyboard focus either.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

// Only stores the factor; width_ and height_ follow at the next update_layout(). The lower bound
// keeps it above zero, which the division in hit_test needs.
void KeyboardWidget::set_scale(double scale)
{
    scale_ = std::clamp(scale, MIN_SCALE, MAX_SCALE);
}

QSize KeyboardWidget::minimumSizeHint() const
{
    return {width_, height_};
}

QSize KeyboardWidget::sizeHint() const
{
    return minimumSizeHint();
}

void KeyboardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint_keys(painter, palette());
    // The frame shows the focus also when no key is selected yet, which is when the arrows would start.
    if (hasFocus())
        draw_focus_frame(painter, rect(), focus_colour(palette(), palette().color(QPalette::Window)));
}

void KeyboardWidget::paint_keys(QPainter& painter, const QPalette& pal, const QPen& outline) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen regular_pen(pal.color(QPalette::ButtonText));
    const QBrush background(pal.color(QPalette::Button));
    const QBrush foreground(pal.color(QPalette::Button).lighter(120));
    // The inner part of a masked key is a key of its own: its face stands 3:1 from the outer key's face, and its
    // legend reads on it.
    constexpr double INNER_FACE_CONTRAST = 3.0;
    constexpr double LEGEND_CONTRAST = 4.5;
    const QColor mask_face = Theme::apart(pal.color(QPalette::Button).lighter(Theme::mask_light_factor()),
                                          foreground.color(), INNER_FACE_CONTRAST);
    const QBrush mask_brush(mask_face);
    const QPen mask_pen(Theme::apart(pal.color(QPalette::ButtonText), mask_face, LEGEND_CONTRAST));
    // Solid while the arrows move it, dashed while the focus is elsewhere; in whole pixels whatever the scale.
    QPen selection_pen(focus_colour(pal, pal.color(QPalette::Button)));
    selection_pen.setCosmetic(true);
    selection_pen.setWidthF(hasFocus() ? SELECTION_FOCUSED_WIDTH : SELECTION_WIDTH);
    if (!hasFocus())
        selection_pen.setStyle(Qt::DashLine);
    const QBrush arrow_brush(pal.color(QPalette::ButtonText));
    const QBrush pressed_background(pal.color(QPalette::Highlight));
    const QBrush pressed_foreground(pal.color(QPalette::Highlight).lighter(120));
    const QBrush on_background(pal.color(QPalette::Highlight).darker(150));
    const QBrush on_foreground(pal.color(QPalette::Highlight).darker(120));

    QFont mask_font = font();
    if (mask_font.pointSizeF() > 0)
        mask_font.setPointSize(static_cast<int>(std::lround(mask_font.pointSizeF() * 0.8)));
    else
        mask_font.setPixelSize(static_cast<int>(std::lround(mask_font.pixelSize() * 0.8)));

    for (const KeyWidget* key : widgets_) {
        painter.save();
        painter.scale(scale_, scale_);
        painter.translate(key->shift_x(), key->shift_y());
        painter.setTransform(key->rotation(), true);

        const bool selected = key == active_key_;
        painter.setPen(selected && !active_mask_ ? selection_pen : outline);
        painter.setBrush(key->pressed() ? pressed_background : key->on() ? on_background : background);
        painter.drawPath(key->background_path());

        painter.setPen(Qt::NoPen);
        painter.setBrush(key->pressed() ? pressed_foreground : key->on() ? on_foreground : foreground);
        painter.drawPath(key->foreground_path());

        if (key->masked()) {
            painter.setFont(mask_font);
            painter.setPen(key->color() ? QPen(*key->color()) : regular_pen);
            painter.drawText(key->nonmask_rect(), Qt::AlignCenter, key->text());
            painter.setPen(selected && active_mask_ ? selection_pen : outline);
            painter.setBrush(mask_brush);
            painter.drawRoundedRect(key->mask_rect(), key->corner(), key->corner());
            painter.setPen(key->mask_color() ? QPen(*key->mask_color()) : mask_pen);
            painter.drawText(key->mask_rect(), Qt::AlignCenter, key->mask_text());
        } else {
            painter.setFont(font());
            painter.setPen(key->color() ? QPen(*key->color()) : regular_pen);
            painter.drawText(key->text_rect(), Qt::AlignCenter, key->text());
        }

        painter.setPen(regular_pen);
        painter.setBrush(arrow_brush);
        painter.drawPath(key->extra_path());
        painter.restore();
    }
}

void KeyboardWidget::mousePressEvent(QMouseEvent* event)
{
    if (!enabled_)
        return;
    const auto [key, inner] = hit_test(event->pos());
    if (key)
        select(key, inner);
    else if (active_key_)
        deselect();
    else
        emit deselected();
    update();
}

void KeyboardWidget::focusInEvent(QFocusEvent* event)
{
    update_focus_marks();
    event->accept();
}

void KeyboardWidget::focusOutEvent(QFocusEvent* event)
{
    update_focus_marks();
    event->accept();
}

void KeyboardWidget::update_focus_marks()
{
    // Only the frame and the selected key: a click on a picker button takes the focus, and the rest of a large
    // keyboard need not be painted again for that.
    const int w = FOCUS_FRAME_WIDTH;
    QRegion marks = QRegion(rect()) - QRegion(rect().adjusted(w, w, -w, -w));
    if (active_key_) {
        const QRectF b = active_key_->bounds();
        const int margin = static_cast<int>(std::ceil(SELECTION_FOCUSED_WIDTH)) + 1;
        marks += QRectF(b.topLeft() * scale_, b.bottomRight() * scale_)
                     .toAlignedRect()
                     .adjusted(-margin, -margin, margin, margin);
    }
    update(marks);
}

void KeyboardWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers a normal press before the double click, so while selection is enabled that press
    // has already selected the key under the pointer, or cleared the selection over empty space.
    if (active_key_) {
        emit anykey();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// Needs a selection, as active_key_ is dereferenced at once. (dx, dy) has to be a unit vector, so
// that the two products below are distances in pixels along and across the direction.
KeyWidget* KeyboardWidget::neighbour(double dx, double dy) const
{
    const QPointF from = centre(*active_key_);
    KeyWidget* best = nullptr;
    double best_score = 0;
    for (KeyWidget* key : widgets_) {
        if (key == active_key_)
            continue;
        const QPointF d = centre(*key) - from;
        const double along = d.x() * dx + d.y() * dy;
        // Keys beside the selection (less than a pixel ahead) are not "in that direction".
        if (along < 1)
            continue;
        // For Down, (0, 1), a key 60 straight below has across 0 and scores 60. One 40 to the side
        // and 30 below is nearer, at a distance of 50, but scores 30 + 2 * 40 = 110 and loses.
        const double across = std::abs(d.x() * dy - d.y() * dx);
        // Straight ahead beats diagonal: a key one row down but far to the side is a worse "down" than the one
        // right below, even when it is a little closer.
        const double score = along + 2 * across;
        // The strict comparison leaves a tie with the key that comes first in keymap order.
        if (!best || score < best_score) {
            best = key;
            best_score = score;
        }
    }
    return best;
}

void KeyboardWidget::keyPressEvent(QKeyEvent* event)
{
    if (!enabled_ || widgets_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    double dx = 0;
    double dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (active_key_)
            emit anykey();
        return;
    case Qt::Key_Escape:
        if (!active_key_) {
            QWidget::keyPressEvent(event);
            return;
        }
        deselect();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }

    if (!active_key_) {
        select(widgets_.front(), false);
        return;
    }
    // The inner part of a masked key sits below its outer part: Down enters it, Up leaves it, so that it can be
    // reached without a mouse.
    if (active_key_->masked() && dx == 0) {
        if (dy > 0 && !active_mask_) {
            select(active_key_, true);
            return;
        }
        if (dy < 0 && active_mask_) {
            select(active_key_, false);
            return;
        }
    }
    if (KeyWidget* next = neighbour(dx, dy))
        select(next, false);
}

void KeyboardWidget::resizeEvent(QResizeEvent* event)
{
    // This is QWidget's enabled state, not the selection switch enabled_. The layout does not
    // depend on the widget's own size, so a resize cannot keep triggering further ones.
    if (isEnabled())
        update_layout();
    QWidget::resizeEvent(event);
}

bool KeyboardWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [key, inner] = hit_test(help->pos());
        if (key && !key->tooltip().isEmpty()) {
            QToolTip::showText(help->globalPos(), key->tooltip(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    case QEvent::LayoutRequest:
        update_layout();
        return true;
    case QEvent::FontChange:
        // Keys are sized from the font.
        update_layout();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QString KeyboardWidget::accessible_name(const KeyWidget& key)
{
    QString label = key.text();
    if (key.masked() && !key.mask_text().isEmpty())
        label += QStringLiteral(" (") + key.mask_text() + QStringLiteral(")");
    label.replace(QLatin1Char('\n'), QLatin1Char(' '));
    label = label.simplified();
    if (label.isEmpty())
        label = QCoreApplication::translate("KeyboardWidget", "unlabelled key");

    const Key& desc = key.desc();
    QString where;
    if (desc.encoder_idx) {
        where =
            desc.encoder_dir.value_or(0) == 0
                ? QCoreApplication::translate("KeyboardWidget", "encoder %1, clockwise").arg(*desc.encoder_idx)
                : QCoreApplication::translate("KeyboardWidget", "encoder %1, counter-clockwise").arg(*desc.encoder_idx);
    } else if (desc.row && desc.col) {
        where = QCoreApplication::translate("KeyboardWidget", "row %1, column %2").arg(*desc.row).arg(*desc.col);
    }
    return where.isEmpty() ? label : label + QStringLiteral(", ") + where;
}

} // namespace kelo
