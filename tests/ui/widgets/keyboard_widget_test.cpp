/*
 * Exercises the keyboard view from the geometry of a single drawn key up to selection by mouse and
 * arrows, accessibility and damaged input. Keys come either from key_at, where sizes can be worked
 * out by hand, or from real definitions loaded by corpus. Both go through set_keys, which creates
 * the key widgets and lays them out; later changes of layout choice take effect with
 * update_layout. Key widgets keep their geometry in a frame of their own, and on_screen turns a
 * point of that frame into the view coordinates that hit_test and mouse events use.
 */
#include "ui/widgets/keyboard_widget.h"

#include "core/definition/keyboard_definition.h"
#include "support/test_data.h"
#include "ui/widgets/layout_choices.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <optional>

namespace {

using kelo::Key;
using kelo::KeyboardWidget;
using kelo::KeyWidget;

// The choices a layout options editor would give, fixed per test.
struct FixedChoices : kelo::LayoutChoices {
    // An index with no entry counts as choice 0, so an empty map selects variant 0 of each option.
    // Tests may change the map while a view holds a pointer to this object.
    std::map<int, int> choice;
    int get_choice(int index) const override
    {
        const auto it = choice.find(index);
        return it == choice.end() ? 0 : it->second;
    }
};

kelo::KeyboardDefinition corpus(const char* file)
{
    const QByteArray data = kelo::test::read_data(QStringLiteral("corpus/definitions/") + QLatin1String(file));
    // The ordered JSON type keeps object members in the order of the file, which a plain
    // nlohmann::json would sort by name.
    return kelo::load_definition(nlohmann::ordered_json::parse(data.toStdString()));
}

// Position and size are in key units, not pixels. The second rectangle gets the size of the first,
// so the result is an ordinary one-rectangle key. Row and column are set too; encoder tests have
// to reset them.
Key key_at(double x, double y, double w = 1, double h = 1, int row = 0, int col = 0)
{
    Key key;
    key.x = x;
    key.y = y;
    key.width = key.width2 = w;
    key.height = key.height2 = h;
    key.row = row;
    key.col = col;
    return key;
}

// A font whose nominal line height (1.25 em) is exactly `height` pixels, so that sizes can be checked to the pixel.
QFont font_with_line_height(int height)
{
    QFont font;
    // For a line height of 20 the font is 16 pixels, and 16 * 1.25 gives 20 back. The integer
    // division is exact only for multiples of 5.
    font.setPixelSize(height * 4 / 5);
    return font;
}

// Searches the drawn keys only, so a key of an unchosen layout variant is not found. Encoders have
// no row or column, and an empty optional never equals a number, so they are passed over. Gives
// null when nothing matches.
KeyWidget* find_key(const KeyboardWidget& view, int row, int col)
{
    for (KeyWidget* key : view.widgets())
        if (key->desc().row == row && key->desc().col == col)
            return key;
    return nullptr;
}

// A point given in the key's own frame, where the widget shows it.
QPointF on_screen(const KeyboardWidget& view, const KeyWidget& key, const QPointF& p)
{
    // The order matters: the rotation applies to the key's own frame, the shift moves the turned
    // key to its place, and the scale of the view comes last. Adding the shift first would turn it
    // along with the point.
    return (key.rotation().map(p) + QPointF(key.shift_x(), key.shift_y())) * view.get_scale();
}

TEST(DrawnKey, SingleKeyGeometryAtLineHeight20)
{
    KeyWidget key(key_at(0, 0));
    // At line height 20 a cap is 64 pixels wide, 3.2 times the line height. The shift of 5 shows
    // up in the polygon but not in rect(), which stays in the key's own frame.
    key.update_position(20, 5, 5);
    EXPECT_EQ(key.rect(), QRect(0, 0, 64, 64));
    EXPECT_EQ(key.text_rect(), QRect(0, 3, 64, 50));
    // The outline runs through the first and last pixels, 5 to 68, so its bounding box is 63 wide
    // while the integer rectangle counts 64 pixels.
    EXPECT_EQ(key.polygon().boundingRect(), QRectF(5, 5, 63, 63));
    EXPECT_FALSE(key.has2());
    // Inner part: the lower 65 % of the cap, inset at the sides by the shadow.
    EXPECT_EQ(key.mask_rect(), QRect(7, 22, 50, 31));
    // The inner part above ends at y = 22 + 31 = 53, the same bottom as the text rectangle (3 +
    // 50).
    EXPECT_EQ(key.nonmask_rect(), QRect(0, 1, 64, 22));
}

TEST(DrawnKey, GeometryIsReusedUntilScaleOrShiftChanges)
{
    KeyWidget key(key_at(1, 2));
    key.update_position(20);
    // Holds the address rather than a copy, to check below that the accessor still refers to the
    // same path object after a shift.
    const QPainterPath* path = &key.background_path();
    const QPolygonF before = key.polygon();
    key.update_position(20, 3, 4);
    EXPECT_EQ(key.polygon(), before.translated(3, 4));
    // One key unit is 68 pixels at line height 20: a 64 pixel cap and 4 pixels of space. Key (1,
    // 2) therefore starts at (68, 136).
    EXPECT_EQ(key.rect(), QRect(68, 136, 64, 64)) << "a shift leaves the key's own frame alone";
    EXPECT_EQ(&key.background_path(), path);
    key.update_position(10, 3, 4);
    // Halving the line height to 10 halves all of it: the unit is 34 and the cap 32, which puts
    // the key at (34, 68).
    EXPECT_EQ(key.rect(), QRect(34, 68, 32, 32));
}

TEST(DrawnKey, EncoderArrowPointsByDirection)
{
    Key down = key_at(0, 0);
    // An encoder entry is told apart by its index and direction and has no matrix position.
    down.row.reset();
    down.col.reset();
    down.encoder_idx = 0;
    down.encoder_dir = 0;
    Key up = down;
    up.encoder_dir = 1;
    kelo::EncoderWidget a(down);
    kelo::EncoderWidget b(up);
    a.update_position(20);
    b.update_position(20);
    // p = 64: the arrowhead is centred on (0, 32) and reaches 6 pixels (64/10 rounded) either way.
    EXPECT_EQ(a.extra_path().boundingRect(), QRectF(-6, 26, 12, 12));
    // Element 2 of the path is the tip of the arrowhead. It lies 6 pixels from the centre line at
    // y = 32, so at 38 for down and at 26 for up.
    EXPECT_EQ(a.extra_path().elementAt(2), QPointF(0, 38)) << "direction 0 points down";
    EXPECT_EQ(b.extra_path().elementAt(2), QPointF(0, 26)) << "direction 1 points up";
    EXPECT_TRUE(a.background_path().contains(QPointF(32, 32)));
    // The knob's centre is (32, 32) and its radius at most 32. The point (2, 2) is about 42 pixels
    // away, inside the square cap but outside the circle.
    EXPECT_FALSE(a.background_path().contains(QPointF(2, 2))) << "the knob is round";
}

TEST(KeyboardWidget, SingleKeyAsksFor78PixelsAtLineHeight20)
{
    KeyboardWidget view;
    view.setFont(font_with_line_height(20));
    view.set_keys({key_at(0, 0)}, {});
    ASSERT_EQ(view.widgets().size(), 1u);
    const KeyWidget& key = *view.widgets()[0];
    EXPECT_EQ(key.rect(), QRect(0, 0, 64, 64));
    EXPECT_EQ(key.shift_x(), 5);
    EXPECT_EQ(key.shift_y(), 5);
    EXPECT_EQ(key.polygon().boundingRect(), QRectF(5, 5, 63, 63));
    // The outline ends at 5 + 63 = 68, and twice the margin of 5 is added to that: 68 + 10 = 78.
    EXPECT_EQ(view.minimumSizeHint(), QSize(78, 78));
}

TEST(KeyboardWidget, EmptyKeyboardAsksForTwiceTheMargin)
{
    KeyboardWidget view;
    view.set_keys({}, {});
    // With no keys the extent is 0, which leaves 2 * 5 = 10 in each direction.
    EXPECT_EQ(view.minimumSizeHint(), QSize(10, 10));
    EXPECT_EQ(view.hit_test(QPointF(5, 5)).first, nullptr);
    QSignalSpy clicked(&view, &KeyboardWidget::clicked);
    // With no keys there is nothing to move to, so the call must return without selecting or
    // emitting.
    view.select_next();
    EXPECT_EQ(clicked.count(), 0);
}

// Hit testing, on real layouts where they show the case.
struct HitCase {
    const char* name;
    // Loads the keys and may then change them, for example by masking one. It runs before the
    // layout is updated, so the probe can read final geometry.
    std::function<void(KeyboardWidget&)> prepare;
    // The point to test and the key expected there (null for none), with whether its inner part is expected.
    std::function<std::tuple<QPointF, const KeyWidget*, bool>(const KeyboardWidget&)> probe;
    // When set, the key at the point must merely not be this one.
    bool expect_other = false;
};

void show(KeyboardWidget& view, const char* file)
{
    // Encoders are handed over separately from the keys, as the definition stores them.
    const kelo::KeyboardDefinition def = corpus(file);
    view.set_keys(def.keys, def.encoders);
}

TEST(KeyboardWidget, HitTestTable)
{
    const std::vector<HitCase> cases = {
        {"ISO enter: the upper, wider rectangle belongs to it",
         [](KeyboardWidget& v) { show(v, "4pplet__aekiso60_rev_a.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* enter = find_key(v, 1, 13);
             // Left end of the second rectangle, which the first does not cover.
             const QRect r2 = enter->rect2();
             // Two pixels in from the left end keeps the point off the outline itself, where
             // rounding could decide the result.
             return std::make_tuple(on_screen(v, *enter, QPointF(r2.left() + 2, r2.center().y())), enter, false);
         }},
        {"ISO enter: the lower, narrow rectangle belongs to it",
         [](KeyboardWidget& v) { show(v, "4pplet__aekiso60_rev_a.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* enter = find_key(v, 1, 13);
             const QRect r = enter->rect();
             return std::make_tuple(on_screen(v, *enter, QPointF(r.center().x(), r.bottom() - 2)), enter, false);
         }},
        {"ISO enter: the corner of its bounding box outside both rectangles is not it",
         [](KeyboardWidget& v) { show(v, "4pplet__aekiso60_rev_a.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* enter = find_key(v, 1, 13);
             const QRect r2 = enter->rect2();
             const QRect r = enter->rect();
             // The x comes from the wide upper rectangle and the y from the bottom of the narrow
             // lower one. Together they give the notch of the L shape, which a test against the
             // bounding box alone would wrongly count as the key.
             return std::make_tuple(on_screen(v, *enter, QPointF(r2.left() + 2, r.bottom() - 2)), enter, false);
         },
         true},
        {"rotated thumb key: hit inside its rotated outline",
         [](KeyboardWidget& v) { show(v, "keebio__iris__iris-rev2.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* thumb = find_key(v, 4, 2);
             // The centre is taken in the unrotated frame; on_screen applies the key's rotation,
             // so the point lands in the middle of the turned key.
             return std::make_tuple(on_screen(v, *thumb, QRectF(thumb->rect()).center()), thumb, false);
         }},
        {"rotated thumb key: the unrotated rectangle's corner outside the outline is not it",
         [](KeyboardWidget& v) { show(v, "keebio__iris__iris-rev2.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* thumb = find_key(v, 4, 2);
             const QRect r = thumb->rect();
             const QPointF shift(thumb->shift_x(), thumb->shift_y());
             // The unrotated corners, as the widget would show an unrotated key; a 30 degree turn moves some of
             // them out of the key.
             for (const QPointF& c : {QPointF(r.left() + 2, r.top() + 2), QPointF(r.right() - 2, r.top() + 2),
                                      QPointF(r.left() + 2, r.bottom() - 2), QPointF(r.right() - 2, r.bottom() - 2)}) {
                 // The polygon already contains rotation and shift, so the corner gets only the
                 // shift before the two are compared. The first corner found outside the outline
                 // is used, since which ones fall out depends on the direction of the turn.
                 const QPointF p = c + shift;
                 if (!thumb->polygon().containsPoint(p, Qt::OddEvenFill))
                     return std::make_tuple(p * v.get_scale(), thumb, false);
             }
             // Without such a corner the case would prove nothing, so it fails here instead of
             // passing on a meaningless point.
             ADD_FAILURE() << "every corner inside the rotated key";
             return std::make_tuple(QPointF(), thumb, false);
         },
         true},
        {"masked key: the lower inner rectangle selects the inner part",
         [](KeyboardWidget& v) {
             show(v, "4pplet__aekiso60_rev_a.json");
             // Masking comes after loading because the key widgets exist only once set_keys has
             // run.
             find_key(v, 2, 3)->setMasked(true);
         },
         [](const KeyboardWidget& v) {
             const KeyWidget* k = find_key(v, 2, 3);
             return std::make_tuple(on_screen(v, *k, QRectF(k->mask_rect()).center()), k, true);
         }},
        {"masked key: the upper part selects the whole key",
         [](KeyboardWidget& v) {
             show(v, "4pplet__aekiso60_rev_a.json");
             find_key(v, 2, 3)->setMasked(true);
         },
         [](const KeyboardWidget& v) {
             const KeyWidget* k = find_key(v, 2, 3);
             return std::make_tuple(on_screen(v, *k, QRectF(k->nonmask_rect()).center()), k, false);
         }},
        {"plain key: the same lower point has no inner part",
         [](KeyboardWidget& v) { show(v, "4pplet__aekiso60_rev_a.json"); },
         [](const KeyboardWidget& v) {
             const KeyWidget* k = find_key(v, 2, 3);
             // mask_rect() has a value for an unmasked key too. That makes it possible to probe
             // the same spot as in the masked case and expect no inner part.
             return std::make_tuple(on_screen(v, *k, QRectF(k->mask_rect()).center()), k, false);
         }},
        {"a point in the margin hits nothing", [](KeyboardWidget& v) { show(v, "4pplet__aekiso60_rev_a.json"); },
         [](const KeyboardWidget&) {
             // The point (1, 1) lies inside the margin of 5 pixels, before the first key begins.
             return std::make_tuple(QPointF(1, 1), static_cast<const KeyWidget*>(nullptr), false);
         }},
    };

    // Each case gets a new view, so a key masked by one case cannot affect the next.
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWidget view;
        c.prepare(view);
        view.update_layout();
        const auto [point, expected, inner] = c.probe(view);
        const auto [hit, hit_inner] = view.hit_test(point);
        // Cases that expect another key say nothing about the inner part: the point may hit a
        // neighbour or nothing at all.
        if (c.expect_other) {
            EXPECT_NE(hit, expected);
        } else {
            EXPECT_EQ(hit, expected);
            EXPECT_EQ(hit_inner, inner);
        }
    }
}

TEST(KeyboardWidget, UnchosenLayoutOptionsAreNeitherDrawnNorHitAndTheChosenOneTakesOptionZerosPlace)
{
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    // Declared before the view, so that it outlives the view that holds a pointer to it.
    FixedChoices choices;
    KeyboardWidget view(&choices);
    view.set_keys(def.keys, def.encoders);

    // Option 0 ("Split Right Shift") variant 0: one 2.5 unit shift key at (3,12).
    auto shift_keys = [&] {
        std::vector<const KeyWidget*> found;
        for (const KeyWidget* key : view.widgets())
            if (key->desc().layout_index == 0)
                found.push_back(key);
        return found;
    };
    ASSERT_EQ(shift_keys().size(), 1u);
    const KeyWidget* whole = shift_keys()[0];
    EXPECT_EQ(whole->desc().layout_option, 0);
    // The corner is copied as a value, so it can still be compared after update_layout has
    // replaced the whole key by the split ones.
    const QPointF whole_corner = whole->bounds().topLeft();
    // Keys with layout index -1 belong to no option and are drawn whatever is chosen.
    for (const KeyWidget* key : view.widgets())
        EXPECT_TRUE(key->desc().layout_index == -1 ||
                    key->desc().layout_option == choices.get_choice(key->desc().layout_index));

    // The view is not told of the change; update_layout asks the choices object again and picks
    // variant 1 of option 0.
    choices.choice[0] = 1;
    view.update_layout();
    const auto split = shift_keys();
    ASSERT_EQ(split.size(), 2u);
    for (const KeyWidget* key : split)
        EXPECT_EQ(key->desc().layout_option, 1);
    // The corner of a variant is the smallest left and the smallest top over its keys, so the
    // result does not depend on the order of the two keys.
    const double left = std::min(split[0]->bounds().left(), split[1]->bounds().left());
    const double top = std::min(split[0]->bounds().top(), split[1]->bounds().top());
    EXPECT_DOUBLE_EQ(left, whole_corner.x());
    EXPECT_DOUBLE_EQ(top, whole_corner.y());
    // Where the split keys sit in the definition (half a unit to the right of the whole key's end) nothing of
    // them is hit, and the unchosen whole key is gone.
    for (const KeyWidget* key : view.widgets())
        EXPECT_FALSE(key->desc().layout_index == 0 && key->desc().layout_option == 0);
    // Two pixels inside the old corner now belongs to a split key. This checks that hit testing
    // uses the shifted position and not the one in the definition.
    const auto [hit, inner] = view.hit_test(whole_corner + QPointF(2, 2));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->desc().layout_index, 0);
    EXPECT_EQ(hit->desc().layout_option, 1);
}

TEST(KeyboardWidget, DecalsAreNeitherDrawnNorHitNorMoveTheCorner)
{
    // Real decals: the blockers of aekiso60's "Tsangan" bottom row.
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    FixedChoices tsangan;
    // Option 1 is set to its variant 2; the other options fall back to 0.
    tsangan.choice = {{1, 2}};
    KeyboardWidget view(&tsangan);
    view.set_keys(def.keys, def.encoders);
    int bottom_row = 0;
    for (const KeyWidget* key : view.widgets()) {
        EXPECT_FALSE(key->desc().decal);
        bottom_row += key->desc().layout_index == 1 ? 1 : 0;
    }
    EXPECT_EQ(bottom_row, 5) << "seven keys in the Tsangan row, two of them decals";

    // A decal above and left of everything leaves the keyboard's corner at the margin.
    Key decal = key_at(-3, -3);
    decal.decal = true;
    KeyboardWidget plain;
    // If the decal took part in finding the top left corner, the real key would be pushed three
    // units right and down. It has to stay at the margin (5, 5) instead.
    plain.set_keys({key_at(0, 0), decal}, {});
    ASSERT_EQ(plain.widgets().size(), 1u);
    EXPECT_EQ(plain.widgets()[0]->bounds().topLeft(), QPointF(5, 5));
    EXPECT_EQ(plain.hit_test(QPointF(1, 1)).first, nullptr);
}

TEST(KeyboardWidget, OptionWithoutVariantZeroKeysStaysWhereItIs)
{
    // The option has a variant 1 key but none for variant 0. A chosen variant is normally moved so
    // that its corner meets that of variant 0; here there is no corner to meet, and both keys must
    // get the same shift.
    Key only = key_at(3, 0, 1, 1, 0, 1);
    only.layout_index = 0;
    only.layout_option = 1;
    FixedChoices choices;
    choices.choice = {{0, 1}};
    KeyboardWidget view(&choices);
    view.set_keys({key_at(0, 0), only}, {});
    ASSERT_EQ(view.widgets().size(), 2u);
    const KeyWidget* first = view.widgets()[0];
    const KeyWidget* moved = view.widgets()[1];
    EXPECT_EQ(moved->desc().layout_option, 1);
    EXPECT_EQ(moved->shift_x(), first->shift_x()) << "no shift towards a variant 0 that has no keys";
}

TEST(KeyboardWidget, SelectNextFollowsKeymapOrderAndWraps)
{
    KeyboardWidget view;
    // Given out of order: keymap order is top to bottom, then left to right.
    view.set_keys(
        {key_at(1, 1, 1, 1, 1, 1), key_at(0, 0, 1, 1, 0, 0), key_at(0, 1, 1, 1, 1, 0), key_at(1, 0, 1, 1, 0, 1)}, {});
    std::vector<std::pair<int, int>> order;
    // widgets() is itself in keymap order, so its first and last entries are the ends that
    // select_next wraps between.
    for (const KeyWidget* key : view.widgets())
        order.emplace_back(*key->desc().row, *key->desc().col);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));

    QSignalSpy clicked(&view, &KeyboardWidget::clicked);
    // Starts at the last key, so that the next step has to wrap to the first.
    view.select(view.widgets()[3], false);
    view.select_next();
    EXPECT_EQ(view.active_key(), view.widgets()[0]);
    EXPECT_FALSE(view.active_mask());
    // Selecting from code emits clicked as well: once for select and once for select_next.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(KeyboardWidget, MouseSelectsAndDeselectsAndSetKeysClearsTheSelection)
{
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    KeyboardWidget view;
    view.set_keys(def.keys, def.encoders);
    view.resize(view.minimumSizeHint());
    QSignalSpy clicked(&view, &KeyboardWidget::clicked);
    QSignalSpy deselected(&view, &KeyboardWidget::deselected);
    KeyWidget* key = find_key(view, 0, 1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, on_screen(view, *key, QRectF(key->rect()).center()).toPoint());
    EXPECT_EQ(view.active_key(), key);
    EXPECT_EQ(clicked.count(), 1);

    // A click in the margin hits no key and drops the selection, which is reported by deselected
    // and not by clicked.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(view.active_key(), nullptr);
    EXPECT_EQ(deselected.count(), 1);

    view.set_enabled(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, on_screen(view, *key, QRectF(key->rect()).center()).toPoint());
    EXPECT_EQ(view.active_key(), nullptr) << "a view with selection off ignores clicks";
    view.set_enabled(true);

    // A selection must exist for set_keys to clear. The count below then goes from 1 to 2, because
    // replacing the keys reports the lost selection too.
    view.select(find_key(view, 0, 1));
    view.set_keys(def.keys, def.encoders);
    EXPECT_EQ(view.active_key(), nullptr);
    EXPECT_EQ(deselected.count(), 2);
}

TEST(KeyboardWidget, DoubleClickWithASelectionAsksForAnyKeycode)
{
    KeyboardWidget view;
    view.set_keys({key_at(0, 0)}, {});
    QSignalSpy anykey(&view, &KeyboardWidget::anykey);
    const QPoint centre = view.widgets()[0]->bounds().center().toPoint();
    // The first click of a double click selects.
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, centre);
    // The double click asks once only, and needs the key selected by the click before it.
    EXPECT_EQ(anykey.count(), 1);
}

TEST(KeyboardWidget, ArrowsMoveToTheNearestKeyInThatDirection)
{
    // Real rows: aekiso60 (staggered 60 %).
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    KeyboardWidget view;
    view.set_keys(def.keys, def.encoders);
    view.show();
    view.setFocus();
    QSignalSpy clicked(&view, &KeyboardWidget::clicked);

    QTest::keyClick(&view, Qt::Key_Right);
    // Any selection has to be absent for this. The first arrow does not move a step to the right
    // but lands on the first key in keymap order.
    EXPECT_EQ(view.active_key(), view.widgets()[0]) << "with nothing selected an arrow starts at the first key";

    struct Step {
        Qt::Key key;
        std::pair<int, int> to;
    };
    // The rows are staggered: Down from (0,1) lands on the key below whose centre is nearest in line, (1,1), not
    // on the wide (1,0) that starts under it.
    view.select(find_key(view, 0, 0));
    // Each step starts where the previous one ended: right to (0,1) and (0,2), back to (0,1), down
    // to (1,1), left to (1,0), up to (0,0). The last Left has no key in its direction and must
    // keep the selection rather than clear or wrap it.
    const std::vector<Step> steps = {
        {Qt::Key_Right, {0, 1}}, {Qt::Key_Right, {0, 2}}, {Qt::Key_Left, {0, 1}}, {Qt::Key_Down, {1, 1}},
        {Qt::Key_Left, {1, 0}},  {Qt::Key_Up, {0, 0}},    {Qt::Key_Left, {0, 0}}, // nothing further left: stays
    };
    for (const Step& s : steps) {
        QTest::keyClick(&view, s.key);
        ASSERT_NE(view.active_key(), nullptr);
        EXPECT_EQ(std::make_pair(*view.active_key()->desc().row, *view.active_key()->desc().col), s.to)
            << "after key " << s.key;
    }

    QSignalSpy anykey(&view, &KeyboardWidget::anykey);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(anykey.count(), 1);

    // Down enters the inner part of a masked key, Up leaves it.
    view.active_key()->setMasked(true);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_TRUE(view.active_mask());
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_FALSE(view.active_mask());
    // Up only left the inner part; the selected key is still in row 0.
    EXPECT_EQ(*view.active_key()->desc().row, 0);

    QSignalSpy deselected(&view, &KeyboardWidget::deselected);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.active_key(), nullptr);
    EXPECT_EQ(deselected.count(), 1);
}

TEST(KeyboardWidget, EveryDrawnKeyHasAnAccessibleNameWithLabelAndPosition)
{
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    KeyboardWidget view;
    view.set_keys(def.keys, def.encoders);
    find_key(view, 2, 1)->setText(QStringLiteral("A"));
    KeyWidget* masked = find_key(view, 2, 2);
    masked->setMasked(true);
    // A masked key carries two labels, the outer text and the inner one, and the accessible name
    // joins them as "LSft (S)".
    masked->setText(QStringLiteral("LSft"));
    masked->setMaskText(QStringLiteral("S"));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(iface, nullptr);
    // The drawn keys are painted parts of one widget, and the interface offers one child for each
    // entry of widgets().
    ASSERT_EQ(iface->childCount(), static_cast<int>(view.widgets().size()));
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->role(), QAccessible::Button);
        // Child and index must agree in both directions, as assistive tools go from a child back
        // to its place.
        EXPECT_EQ(iface->indexOfChild(child), i);
        names << child->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("A, row 2, column 1")));
    EXPECT_TRUE(names.contains(QStringLiteral("LSft (S), row 2, column 2")));

    Key encoder = key_at(0, 0);
    encoder.row.reset();
    encoder.col.reset();
    encoder.encoder_idx = 1;
    encoder.encoder_dir = 1;
    kelo::EncoderWidget knob(encoder);
    knob.setText(QStringLiteral("Vol+"));
    // An encoder has no row or column to name, so its index and direction take their place;
    // direction 1 reads as counter-clockwise. The name is built from the key alone, without a
    // view.
    EXPECT_EQ(KeyboardWidget::accessible_name(knob), QStringLiteral("Vol+, encoder 1, counter-clockwise"));
}

// The keys of a keyboard that is not on screen (another tab's) are not offered as showing, and come back with it.
TEST(KeyboardWidget, KeysOfAHiddenKeyboardReportThemselvesInvisible)
{
    const kelo::KeyboardDefinition def = corpus("4pplet__aekiso60_rev_a.json");
    QWidget page;
    auto* view = new KeyboardWidget();
    // The page owns the view from here on and deletes it at the end of the test.
    view->setParent(&page);
    view->set_keys(def.keys, def.encoders);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(iface, nullptr);
    ASSERT_GT(iface->childCount(), 0);
    // Hidden, shown and hidden again: the state has to follow the page at the time of asking,
    // although the view itself is never hidden or shown directly.
    for (const bool shown : {false, true, false}) {
        page.setVisible(shown);
        for (int i = 0; i < iface->childCount(); ++i)
            EXPECT_EQ(iface->child(i)->state().invisible, !shown) << i;
    }
}

TEST(KeyboardWidget, BrokenGeometryIsClampedAndTheWidgetStaysUsable)
{
    std::vector<Key> keys;
    keys.push_back(key_at(0, 0, 1, 1, 0, 0));
    keys.push_back(key_at(1e12, 0, 1, 1, 0, 1));                                               // huge position
    keys.push_back(key_at(-1e9, -1e9, 1, 1, 0, 2));                                            // huge negative position
    keys.push_back(key_at(2, 0, 0, 0, 0, 3));                                                  // zero size
    keys.push_back(key_at(3, 0, 1e9, 1e9, 0, 4));                                              // huge size
    keys.push_back(key_at(std::nan(""), std::numeric_limits<double>::infinity(), 1, 1, 0, 5)); // not numbers
    // Adds 1000 ordinary keys in 25 lines of 40, from y = 2 down to y = 26. Their matrix rows
    // start at 1 and so do not clash with the broken keys in row 0.
    for (int i = 0; i < 1000; ++i)
        keys.push_back(key_at(i % 40, i / 40 + 2, 1, 1, 1 + i / 40, i % 40));

    KeyboardWidget view;
    view.set_keys(keys, {});
    // Broken keys are kept with corrected geometry, not dropped: 6 + 1000 = 1006 widgets.
    EXPECT_EQ(view.widgets().size(), keys.size());
    const QSize size = view.minimumSizeHint();
    EXPECT_GT(size.width(), 0);
    EXPECT_LT(size.width(), 32767) << "a window system cannot hold a wider widget";
    EXPECT_LT(size.height(), 32767);
    for (const KeyWidget* key : view.widgets()) {
        // This covers the key given with width and height 0 as well, which must end up with a size
        // that can be drawn and hit.
        EXPECT_GT(key->rect().width(), 0);
        EXPECT_GT(key->rect().height(), 0);
    }
    // Still a working keyboard: the ordinary key is hit where it is drawn.
    const KeyWidget* plain = find_key(view, 0, 0);
    // Its centre must not be covered by one of the keys whose position or size was clamped.
    EXPECT_EQ(view.hit_test(plain->bounds().center()).first, plain);
}

} // namespace
