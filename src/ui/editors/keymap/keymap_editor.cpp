#include "ui/editors/keymap/keymap_editor.h"

#include "core/devices/kelo_device.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_backup.h"
#include "core/protocol/layout_diff.h"
#include "ui/editor_host.h"
#include "ui/editors/keymap/layer_menu.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/keyboard_left.h"
#include "ui/message_box.h"
#include "ui/nested_wait.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/any_keycode_dialog.h"
#include "ui/widgets/clickable_widget.h"
#include "ui/widgets/keyboard_scroll_area.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QShortcut>
#include <QSignalBlocker>

#include <cmath>

namespace kelo {

namespace {

QString tr_keymap(const char* text)
{
    return QCoreApplication::translate("KeymapEditor", text);
}

// Relative size of the layer buttons, in font line heights ("+" and "-" keep the default).
constexpr double LAYER_BUTTON_SIZE = 1.667;

SquareButton* square_button(const QString& text)
{
    auto* button = new SquareButton();
    button->setText(text);
    return button;
}

// Names a button for screen readers, gives it a shortcut that works while it is on screen and says so in the
// tooltip. The button's own shortcut would click it only after its press animation; this one clicks at once.
void describe(QPushButton* button, const QString& name, const QKeySequence& shortcut)
{
    button->setAccessibleName(name);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(name, shortcut.toString(QKeySequence::NativeText)));
    QObject::connect(new QShortcut(shortcut, button), &QShortcut::activated, button, &QAbstractButton::click);
}

} // namespace

KeymapEditor::KeymapEditor(LayoutEditor* layout_editor)
    : layout_editor_(layout_editor), clickable_(new ClickableWidget()), container_(new KeyboardWidget(layout_editor)),
      layers_row_(new QHBoxLayout()), tabbed_keycodes_(new TabbedKeycodes())
{
    container_->setAccessibleName(tr_keymap("Keymap"));
    connect(container_, &KeyboardWidget::clicked, this,
            guarded("KeymapEditor::on_key_clicked", [this] { on_key_clicked(); }));
    connect(container_, &KeyboardWidget::deselected, this,
            guarded("KeymapEditor::on_key_deselected", [this] { on_key_deselected(); }));
    connect(container_, &KeyboardWidget::anykey, this,
            guarded("KeymapEditor::on_any_keycode", [this] { on_any_keycode(); }));
    connect(layout_editor_, &LayoutEditor::changed, this,
            guarded("KeymapEditor::on_layout_changed", [this] { on_layout_changed(); }));
    // The options the keyboard now holds (a restore, an undo): the drawing shows their variants.
    connect(layout_editor_, &LayoutEditor::choices_followed, this, [this] { refresh_layer_display(); });
    connect(clickable_, &ClickableWidget::clicked, this, [this] { on_container_clicked(); });

    connect(tabbed_keycodes_, &TabbedKeycodes::keycode_changed, this,
            guarded("KeymapEditor::set_key", [this](const QString& keycode) { set_key(keycode); }));
    connect(tabbed_keycodes_, &TabbedKeycodes::anykey, this,
            guarded("KeymapEditor::on_any_keycode", [this] { on_any_keycode(); }));

    auto* plus = square_button(QStringLiteral("+"));
    auto* minus = square_button(QStringLiteral("-"));
    describe(plus, tr_keymap("Zoom in"), QKeySequence(QKeySequence::ZoomIn));
    describe(minus, tr_keymap("Zoom out"), QKeySequence(QKeySequence::ZoomOut));
    connect(plus, &QPushButton::clicked, this, [this] { change_scale(SCALE_STEP); });
    connect(minus, &QPushButton::clicked, this, [this] { change_scale(-SCALE_STEP); });
    layer_buttons_ = {plus, minus};

    auto* scale_column = new QVBoxLayout();
    scale_column->addWidget(plus);
    scale_column->addWidget(minus);

    auto* top_row = new QHBoxLayout();
    top_row->addWidget(new QLabel(tr_keymap("Layer")));
    top_row->addLayout(layers_row_);
    top_row->addStretch();
    top_row->addLayout(scale_column);

    auto* column = new QVBoxLayout();
    column->addLayout(top_row);
    column->addWidget(new KeyboardScrollArea(container_), 0, Qt::AlignHCenter);
    clickable_->setLayout(column);
    addWidget(clickable_);
    // The keyboard gets the height it asks for, the picker what is left (see TabbedKeycodes::sizeHint).
    addWidget(tabbed_keycodes_, 1);

    container_->setEnabled(false);
    registration_ = std::make_unique<KeymapOverrideRegistration>(this);
}

KeymapEditor::~KeymapEditor() = default;

bool KeymapEditor::valid() const
{
    return keyboard() != nullptr;
}

void KeymapEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    if (Keyboard* kb = keyboard()) {
        current_layer_ = 0;
        show_keyboard();
        kb->set_layout_options(layout_editor_->pack());
    }
    container_->setEnabled(valid());
}

void KeymapEditor::show_keyboard()
{
    const Keyboard* kb = keyboard();
    rebuild_layers();
    // Stock firmware before VIA 10 has no encoder commands: the keyboard
    // then holds no map for its encoders, and turns that cannot be
    // mapped are not drawn (a knob's press stays its matrix key).
    container_->set_keys(kb->keys(), kb->encoder_layout().empty() ? std::vector<Key>() : kb->encoders());
    refresh_layer_display();
    // The registry now holds this keyboard's layers, macros, user keycodes and so on.
    tabbed_keycodes_->recreate_keycode_buttons();
    if (has_host() && host().keycode_tray())
        host().keycode_tray()->recreate_keycode_buttons();
}

// Whoever changed the keymap (another editor, a layout restore from a menu,
// an undo), the drawing shows the keyboard's copy as it now is.
void KeymapEditor::keymap_changed()
{
    refresh_layer_display();
}

void KeymapEditor::encoders_changed()
{
    refresh_layer_display();
}

void KeymapEditor::keyboard_reloaded()
{
    // A re-read may bring other layers, keys and keycodes; the user stays on their layer while it is there.
    if (current_layer_ >= keyboard()->layers())
        current_layer_ = 0;
    show_keyboard();
}

void KeymapEditor::rebuild_layers()
{
    // "+" and "-" stay; the layer buttons before them are made anew for this keyboard.
    SquareButton* plus = layer_buttons_[layer_buttons_.size() - 2];
    SquareButton* minus = layer_buttons_.back();
    for (size_t i = 0; i + 2 < layer_buttons_.size(); ++i)
        delete layer_buttons_[i];
    layer_buttons_.clear();
    for (int layer = 0; layer < keyboard()->layers(); ++layer) {
        SquareButton* button = square_button(QString::number(layer));
        button->setRelSize(LAYER_BUTTON_SIZE);
        button->setCheckable(true);
        button->setAccessibleName(tr_keymap("Layer %1").arg(layer));
        // Ctrl+digit reaches the first ten layers.
        if (layer < 10)
            describe(button, button->accessibleName(), QKeySequence(QStringLiteral("Ctrl+%1").arg(layer)));
        // Toggled rather than clicked: a screen reader's toggle action checks the button without a click, and it
        // must switch the layer all the same. The shown layer's button stays checked, whatever unchecked it.
        connect(button, &QPushButton::toggled, this,
                guarded("KeymapEditor::switch_layer", [this, button, layer](bool checked) {
                    if (checked && layer != current_layer_) {
                        switch_layer(layer);
                    } else if (!checked && layer == current_layer_) {
                        const QSignalBlocker blocker(button);
                        button->setChecked(true);
                    }
                }));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, layer, button](const QPoint& at) {
            QMenu* menu = layer_menu(layer);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
        layers_row_->addWidget(button);
        layer_buttons_.push_back(button);
    }
    layer_buttons_.push_back(plus);
    layer_buttons_.push_back(minus);
}

QMenu* KeymapEditor::layer_menu(int layer)
{
    auto* menu = new QMenu(container_);
    fill_layer_menu(*menu, layer, keyboard() ? keyboard()->layers() : 0,
                    guarded("KeymapEditor::run_layer_tool", [this](const LayerTool& tool) { run_layer_tool(tool); }));
    return menu;
}

void KeymapEditor::run_layer_tool(const LayerTool& tool)
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    try {
        const LayerPlan plan = tool(*kb);
        if (plan.empty()) {
            show_information(container_, QString(), tr_keymap("Nothing would change: the layers hold the same keys."));
            return;
        }
        if (ask_question(container_, QString(), layer_plan_preview(plan)) != QMessageBox::Yes)
            return;
        // Nothing else may talk to the keyboard while the layers go out.
        std::optional<ScopedUiLock> lock;
        if (has_host())
            lock.emplace(host());
        // The keyboard's notifier redraws what was written, also before a failure.
        apply_layer_plan(*kb, plan);
    } catch (const std::exception& e) {
        refresh_layer_display();
        if (!has_host())
            throw;
        show_failure(host(), e);
    }
}

std::optional<QString> KeymapEditor::code_for(const KeyWidget& key) const
{
    return keycode_of(*keyboard(), current_layer_, key.desc());
}

void KeymapEditor::refresh_layer_display()
{
    container_->update_layout();
    // The last two are "+" and "-", which stay enabled.
    for (size_t i = 0; i + 2 < layer_buttons_.size(); ++i) {
        const bool current = static_cast<int>(i) == current_layer_;
        const QSignalBlocker blocker(layer_buttons_[i]);
        layer_buttons_[i]->setChecked(current);
        layer_buttons_[i]->set_marked(current);
    }
    if (keyboard()) {
        for (KeyWidget* key : container_->widgets()) {
            if (const auto code = code_for(*key))
                display_keycode(*key, *code);
            else
                display_keycode(*key, QString());
        }
    }
    container_->update();
    container_->updateGeometry();
}

void KeymapEditor::change_scale(double step)
{
    // Tenths, so that repeated steps land on the same scales instead of drifting.
    container_->set_scale(std::round((container_->get_scale() + step) * 10) / 10);
    refresh_layer_display();
}

void KeymapEditor::switch_layer(int index)
{
    container_->deselect();
    current_layer_ = index;
    refresh_layer_display();
}

void KeymapEditor::on_container_clicked()
{
    container_->deselect();
    container_->update();
}

void KeymapEditor::on_key_clicked()
{
    refresh_layer_display();
    // Only a basic keycode fits inside a masked one.
    tabbed_keycodes_->set_keycode_filter(container_->active_mask() ? keycode_filter_masked : keycode_filter_any);
}

void KeymapEditor::on_key_deselected()
{
    tabbed_keycodes_->set_keycode_filter(keycode_filter_any);
}

void KeymapEditor::on_any_keycode()
{
    const KeyWidget* key = container_->active_key();
    if (!key || !keyboard())
        return;
    QString initial = code_for(*key).value_or(QString());
    if (container_->active_mask()) {
        const KeycodePtr inner = Keycode::find_inner_keycode(initial);
        initial = inner ? inner->qmk_id() : QString();
    }
    AnyKeycodeDialog* dialog = AnyKeycodeDialog::ask(
        initial, container_, guarded("KeymapEditor::set_key", [this](const QString& keycode) { set_key(keycode); }));
    end_with_keyboard(dialog, *keyboard());
}

void KeymapEditor::set_key(const QString& keycode)
{
    KeyWidget* key = container_->active_key();
    if (!key || !keyboard())
        return;
    try {
        if (key->desc().encoder_idx && !key->desc().row)
            set_key_encoder(*key, keycode);
        else
            set_key_matrix(*key, keycode);
    } catch (const std::exception& e) {
        // The connection keeps its copy as it was when a write fails; drawing from it shows the key as the keyboard
        // still holds it. The selection stays, so the user can try again.
        refresh_layer_display();
        if (!has_host())
            throw;
        show_failure(host(), e);
        return;
    }
    container_->select_next();
}

// The keycode to store when `keycode` is chosen for the selection: for the inner part of a masked key, the key's
// outer keycode around the chosen basic keycode; absent when the choice cannot go there.
static std::optional<QString> compose(const std::optional<QString>& current, bool inner, const QString& keycode)
{
    if (!inner)
        return keycode;
    if (!Keycode::is_basic(keycode) || !current)
        return std::nullopt;
    const KeycodePtr outer = Keycode::find_outer_keycode(*current);
    if (!outer)
        return std::nullopt;
    QString result = outer->qmk_id();
    return result.replace(QStringLiteral("(kc)"), QStringLiteral("(") + keycode + QStringLiteral(")"));
}

void KeymapEditor::set_key_matrix(const KeyWidget& key, const QString& keycode)
{
    const int row = key.desc().row.value_or(-1);
    const int col = key.desc().col.value_or(-1);
    if (row < 0 || col < 0)
        return;
    const auto code = compose(code_for(key), container_->active_mask(), keycode);
    if (!code)
        return;
    // The keyboard's notifier redraws what the write changed.
    keyboard()->set_key(current_layer_, row, col, *code);
}

void KeymapEditor::set_key_encoder(const KeyWidget& key, const QString& keycode)
{
    const auto code = compose(code_for(key), container_->active_mask(), keycode);
    if (!code)
        return;
    keyboard()->set_encoder(current_layer_, *key.desc().encoder_idx, key.desc().encoder_dir.value_or(0), *code);
}

void KeymapEditor::on_layout_changed()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    refresh_layer_display();
    kb->set_layout_options(layout_editor_->pack());
}

void KeymapEditor::on_keymap_override()
{
    refresh_layer_display();
}

QByteArray KeymapEditor::save_layout()
{
    return kelo::save_current_layout(*keyboard());
}

bool KeymapEditor::confirm_restore(Keyboard& kb, const nlohmann::ordered_json& document, bool same_keyboard,
                                   const QStringList& notices)
{
    // What the file changes is worked out from what the keyboard holds now, not from what this window last read.
    reread_layout_sections(kb);
    const LayoutDiff diff = diff_layout_restore(kb, document);
    QString text = same_keyboard
                       ? tr_keymap("Restore this layout onto the keyboard?")
                       : tr_keymap("Saved keymap belongs to a different keyboard, are you sure you want to continue?");
    QStringList summary;
    for (const LayoutDiffSection& section : diff.sections)
        summary << section.name + QStringLiteral(": ") + section.summary;
    text += QStringLiteral("\n\n") + tr_keymap("What the restore changes:") + QLatin1Char('\n') +
            summary.join(QLatin1Char('\n'));
    if (!notices.isEmpty() || !diff.notices.isEmpty())
        text += QStringLiteral("\n\n") + tr_keymap("Not taken as the file has it:") + QLatin1Char('\n') +
                (notices + diff.notices).join(QLatin1Char('\n'));
    MessageBoxRequest request;
    request.icon = QMessageBox::Question;
    request.text = text;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.default_button = QMessageBox::No;
    request.text_format = Qt::PlainText;
    request.detailed_text = diff.text();
    return show_message_box(container_, request) == QMessageBox::Yes;
}

std::optional<RestoreOutcome> KeymapEditor::restore_layout(const QByteArray& data)
{
    const nlohmann::ordered_json document = parse_layout_file(data);
    return restore_document(document, layout_document_matches(*keyboard(), document), {});
}

std::optional<RestoreOutcome> KeymapEditor::restore_document(const nlohmann::ordered_json& document, bool same_keyboard,
                                                             const QStringList& notices)
{
    Keyboard* kb = keyboard();
    if (!confirm_restore(*kb, document, same_keyboard, notices))
        return std::nullopt;
    RestoreOutcome outcome;
    {
        // Nothing else may talk to the keyboard while the file goes out, report by report.
        std::optional<ScopedUiLock> lock;
        if (has_host())
            lock.emplace(host());
        // What was written, also before a failure, is redrawn through the
        // keyboard's notifier once the restore is over.
        // A restore of many keys takes seconds on a slow keyboard: the user sees it go and can stop it between
        // writes (the automatic backup puts back what was there). Shown only once it lasts.
        QProgressDialog progress(tr_keymap("Restoring the layout..."), tr_keymap("Cancel"), 0, 0, container_);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(RESTORE_PROGRESS_DELAY_MS);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        restore_progress_ = &progress;
        const std::shared_ptr<void> forget(nullptr, [this](void*) { restore_progress_ = nullptr; });
        outcome = restore_layout_with_backup(*kb, document, device()->title(), {}, automatic_backup_folder(),
                                             [&progress](int done, int total) {
                                                 // Its events run here, Cancel's click among them.
                                                 const NestedWait wait;
                                                 progress.setMaximum(total);
                                                 progress.setValue(done);
                                                 QCoreApplication::processEvents();
                                                 return !progress.wasCanceled();
                                             });
    }
    if (!outcome.not_held.isEmpty())
        show_warning(container_, QString(),
                     tr_keymap("The layout was not restored: read back, the keyboard does not hold what was "
                               "written in %1. The layout from before is kept in %2.")
                         .arg(outcome.not_held.join(QStringLiteral(", ")), outcome.backup_path));
    // The restore went on, but the user must learn what it did not take as
    // the file has it rather than believe the keyboard now equals the file.
    else if (!outcome.notices.isEmpty())
        show_warning(container_, QString(),
                     tr_keymap("The layout was restored except for what the keyboard cannot take as the file has it:") +
                         QStringLiteral("\n\n") + outcome.notices.join(QLatin1Char('\n')));
    return outcome;
}

} // namespace kelo
