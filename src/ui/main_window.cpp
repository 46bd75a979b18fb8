#include "ui/main_window.h"

#include "core/definition/custom_menu.h"
#include "core/devices/autorefresh.h"
#include "core/devices/kelo_device.h"
#include "core/devices/via_collection_cache.h"
#include "core/keycodes/keycode_registry.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/example_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/protocol_error.h"
#include "core/protocol/unlocker.h"
#include "core/util/input_file.h"
#include "ui/about_keyboard.h"
#include "ui/app_context.h"
#include "ui/basic_editor.h"
#include "ui/constants.h"
#include "ui/editor_container.h"
#include "ui/editors/combos/combos.h"
#include "ui/editors/custom_menu/custom_menu_editor.h"
#include "ui/editors/firmware/firmware_flasher.h"
#include "ui/editors/key_override/key_override.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/editors/lighting/rgb_configurator.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/matrix_test/matrix_test.h"
#include "ui/editors/qmk_settings/qmk_settings.h"
#include "ui/editors/tap_dance/tap_dance.h"
#include "ui/keyboard_history.h"
#include "ui/macro_recorder/key_event_source.h"
#include "ui/message_box.h"
#include "ui/nested_wait.h"
#include "ui/product.h"
#include "ui/themes.h"
#include "ui/uncaught_hook.h"
#include "ui/unlocker_dialog.h"
#include "ui/widgets/display_keycode.h"
#include "ui/widgets/rich_text_label.h"
#include "ui/widgets/tabbed_keycodes.h"
#include "ui/window_actions.h"
#include "ui/window_shortcuts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kelo {

namespace {

QString tr_main(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

MainWindow::MainWindow(AppContext& appctx, std::unique_ptr<AutorefreshThread> refresh_thread, QWidget* parent,
                       FirstOpen first_open)
    : QMainWindow(parent), appctx_(appctx), settings_(QStringLiteral("Kelo"), QStringLiteral("Kelo")),
      first_open_pending_(first_open == FirstOpen::AfterFirstPaint)
{
    history_ = new KeyboardHistory(this);
    history_->setObjectName(QStringLiteral("history"));
    // Window lists and screen readers name the window by its title.
    setWindowTitle(QStringLiteral("Kelo"));
    restore_geometry();
    apply_theme();

    // The window's parts carry object names, by which tests and tools find them.
    combobox_devices_ = new QComboBox();
    combobox_devices_->setObjectName(QStringLiteral("keyboard_selector"));
    combobox_devices_->setAccessibleName(tr_main("Keyboard"));
    connect(combobox_devices_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            guarded("MainWindow::on_device_selected", [this] { on_device_selected(); }));
    btn_refresh_devices_ = new QToolButton();
    btn_refresh_devices_->setObjectName(QStringLiteral("refresh_devices"));
    btn_refresh_devices_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btn_refresh_devices_->setText(tr_main("Refresh"));
    connect(btn_refresh_devices_, &QToolButton::clicked, this,
            guarded("MainWindow::on_click_refresh", [this] { on_click_refresh(); }));

    auto* selector_row = new QHBoxLayout();
    // The selector's label, which screen readers on Linux take as its name (they name a combo box by its value).
    auto* selector_label = new QLabel(tr_main("Keyboard:"));
    selector_label->setBuddy(combobox_devices_);
    selector_row->addWidget(selector_label);
    selector_row->addWidget(combobox_devices_);
#ifndef Q_OS_WASM
    // The web build has exactly the one device the host page handed over.
    selector_row->addWidget(btn_refresh_devices_);
#endif

    tabs_ = new QTabWidget();
    tabs_->setObjectName(QStringLiteral("editor_tabs"));
    connect(tabs_, &QTabWidget::currentChanged, this,
            guarded("MainWindow::on_tab_changed", [this](int index) { on_tab_changed(index); }));
    refresh_tabs();

    lbl_no_devices_ = new RichTextLabel(no_devices_text());
    lbl_no_devices_->setObjectName(QStringLiteral("no_devices_text"));
    lbl_no_devices_->setAlignment(Qt::AlignCenter);
    lbl_no_devices_->setOpenExternalLinks(true);

    auto* column = new QVBoxLayout();
    column->addLayout(selector_row);
    column->addWidget(tabs_, 1);
    btn_install_udev_rule_ = new QPushButton(tr_main("Install udev rule..."));
    btn_install_udev_rule_->setObjectName(QStringLiteral("install_udev_rule"));
    btn_install_udev_rule_->hide();
    connect(btn_install_udev_rule_, &QPushButton::clicked, this,
            guarded("MainWindow::install_udev_rule", [this] { install_udev_rule(); }));
    // The button stays right under the text it belongs to.
    no_devices_panel_ = new QWidget();
    auto* no_devices = new QVBoxLayout(no_devices_panel_);
    no_devices->addStretch(1);
    no_devices->addWidget(lbl_no_devices_, 0, Qt::AlignHCenter);
    no_devices->addWidget(btn_install_udev_rule_, 0, Qt::AlignHCenter);
    no_devices->addStretch(1);
    column->addWidget(no_devices_panel_, 1);
    // The shared keycode tray, which the single-key selectors of the editors open.
    tray_keycodes_ = new TabbedKeycodes();
    tray_keycodes_->setObjectName(QStringLiteral("keycode_tray"));
    tray_keycodes_->make_tray();
    tray_keycodes_->hide();
    column->addWidget(tray_keycodes_, 1);
    auto* central = new QWidget();
    central->setLayout(column);
    setCentralWidget(central);

    init_menu();
    add_menu_mnemonics(menuBar());
    add_tab_shortcuts(this, tabs_);

    // Operations that need an unlocked keyboard ask the user through the
    // window's dialog while this window lives.
    unlock_form_ = std::make_shared<DialogUnlockForm>(*this, this, [this] { return layout_editor(); });
    installed_unlock_form_ = std::make_unique<ScopedUnlockForm>(unlock_form_);

    autorefresh_ =
        refresh_thread ? std::make_unique<Autorefresh>(std::move(refresh_thread)) : std::make_unique<Autorefresh>();
    connect(autorefresh_.get(), &Autorefresh::devices_updated, this,
            guarded("MainWindow::on_devices_updated",
                    [this](const DeviceList& devices, bool changed) { on_devices_updated(devices, changed); }));
    connect(autorefresh_.get(), &Autorefresh::blocked_updated, this, [this] { update_no_devices_help(); });
    connect(autorefresh_.get(), &Autorefresh::thread_failed, this, [](const QString& text) {
        report_uncaught(QStringLiteral("Traceback (most recent call last):\n  on the device refresh thread\n") + text);
    });

    load_cached_via_stack();

    // The first device opens while the window is being built; a device that
    // fails to open must not keep the window from coming up.
    guarded("MainWindow::on_click_refresh", [this] { on_click_refresh(); })();
}

MainWindow::~MainWindow() = default;

void MainWindow::restore_geometry()
{
    QVariant size = settings_.value(QStringLiteral("size"));
    if (size.isValid())
        resize(size.toSize());
    else
        resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    QVariant pos = settings_.value(QStringLiteral("pos"));
    if (pos.isValid()) {
        // A position from another monitor arrangement could put the window
        // partly out of reach; the window system then places it.
        QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        if (desktop.contains(QRect(pos.toPoint(), this->size())))
            move(pos.toPoint());
    }

    // Maximized from the start, without showing the window before it is built.
    if (settings_.value(QStringLiteral("maximized"), false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::apply_theme()
{
    Theme::set_theme(get_theme());
}

void MainWindow::set_theme(const QString& name)
{
    Theme::set_theme(name);
    settings_.setValue(QStringLiteral("theme"), name);
    show_information(this, QString(), tr_main("In order to fully apply the theme you should restart the application."));
}

void MainWindow::change_keyboard_layout(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= KEYMAPS.size())
        return;
    const std::string_view id = KEYMAPS[static_cast<size_t>(index)].id;
    settings_.setValue(QStringLiteral("keymap"), QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size())));
    apply_keyboard_language(index);
}

void MainWindow::load_cached_via_stack()
{
    // kelo-cli reads the same cache: the folder comes from one place.
    cache_path_ = window_cache_path();
    QDir().mkpath(cache_path_);
    const QString cached = QDir(cache_path_).filePath(QLatin1String(VIA_COLLECTION_CACHE_FILE));
    if (!QFile::exists(cached))
        return;
    try {
        autorefresh_->load_via_stack(
            read_input_file(cached, VIA_COLLECTION_FILE_MAX_BYTES, "a VIA definition collection"));
    } catch (const std::exception& e) {
        qWarning("Failed to parse stored via_keyboards.json: %s", e.what());
    }
}

void MainWindow::ensure_editors()
{
    // Built when a device first needs them, not with the window: until then
    // no tab is shown, and the window's first paint comes sooner without.
    if (editors_built_)
        return;
    editors_built_ = true;
    // Editors in the order they are rebuilt: the layout options first, since
    // every keyboard drawing asks it which variants to show.
    layout_editor_ = new LayoutEditor();
    keymap_editor_ = new KeymapEditor(layout_editor_);
    add_editor(layout_editor_, "Layout", 1);
    add_editor(keymap_editor_, "Keymap", 0);
    firmware_flasher_ = new FirmwareFlasher();
    add_editor(firmware_flasher_, "Firmware updater", 9);
    macro_recorder_ = new MacroRecorder(platform_key_event_source());
    add_editor(macro_recorder_, "Macros", 2);
    add_editor(new TapDance(), "Tap Dance", 4);
    add_editor(new Combos(), "Combos", 5);
    add_editor(new KeyOverride(), "Key Overrides", 6);
    add_editor(new QmkSettings(), "QMK Settings", 7);
    matrix_tester_ = new MatrixTest(layout_editor_);
    add_editor(matrix_tester_, "Matrix tester", 8);
    add_editor(new RGBConfigurator(), "Lighting", 3);
    // The keyboard's own menus, one tab each, after Lighting.
    for (int menu = 0; menu < CUSTOM_MENUS_MAX; ++menu)
        add_editor(new CustomMenuEditor(menu), "Keyboard menu", 3);
}

void MainWindow::add_editor(BasicEditor* editor, const char* tab_label, int tab_position)
{
    // The window's own editors come first, in their order.
    ensure_editors();
    editor->set_host(this);
    auto* container = new EditorContainer(editor, this);
    container->hide();
    if (tab_position < 0) {
        // After every place taken so far: counting the editors would land on the fixed place of a later one.
        tab_position = 0;
        for (const EditorTab& tab : editors_)
            tab_position = std::max(tab_position, tab.tab_position + 1);
    }
    editors_.push_back({editor, tab_label, container, tab_position});
}

void MainWindow::on_click_refresh()
{
    autorefresh_->update(false, true);
}

void MainWindow::on_devices_updated(const DeviceList& devices, bool hard_refresh)
{
    if (selecting_ || NestedWait::active()) {
        // A device is being opened, or an operation waits with the event
        // loop running (a dialog, the unlock, a retry pause) and still holds
        // its keyboard: reopening now would close the device under it. The
        // newest list is taken once nothing waits any more; a keyboard that
        // left is marked gone at once, so that whatever waits on it ends and
        // nothing more is sent to it.
        const bool hard = hard_refresh || (deferred_update_ && deferred_update_->second);
        const bool pending = deferred_update_.has_value();
        deferred_update_ = std::make_pair(devices, hard);
        if (Keyboard* keyboard = current_keyboard()) {
            const QByteArray identity = device_identity(autorefresh_->current_device()->desc());
            if (std::none_of(devices.begin(), devices.end(),
                             [&](const auto& device) { return device_identity(device->desc()) == identity; }))
                keyboard->mark_gone();
        }
        if (!pending && !selecting_)
            NestedWait::when_idle(this, [this] { take_deferred_update(); });
        return;
    }
    {
        QSignalBlocker blocker(combobox_devices_);
        combobox_devices_->clear();
        const auto& current = autorefresh_->current_device();
        for (const auto& device : devices) {
            combobox_devices_->addItem(device->title());
            if (current && device->desc().path == current->desc().path)
                combobox_devices_->setCurrentIndex(combobox_devices_->count() - 1);
        }
    }

    lbl_no_devices_->setVisible(devices.empty());
    no_devices_panel_->setVisible(devices.empty());
    tabs_->setVisible(!devices.empty());
    update_no_devices_help();

    if (hard_refresh && first_open_pending_) {
        // The list is shown now; the keyboard opens once the window is on the screen.
        if (combobox_devices_->currentIndex() >= 0)
            statusBar()->showMessage(tr_main("Opening %1...").arg(combobox_devices_->currentText()));
    } else if (hard_refresh) {
        on_device_selected();
    }
    // The story of a flash whose keyboard did not come back is shown above the no-device message rather than
    // hidden behind it.
    if (devices.empty() && firmware_flasher_ && firmware_flasher_->keeps_flash_log())
        tabs_->setVisible(true);
}

void MainWindow::on_device_selected()
{
    selecting_ = true;
    const std::shared_ptr<void> selected(nullptr, [this](void*) {
        selecting_ = false;
        if (deferred_update_)
            NestedWait::when_idle(this, [this] { take_deferred_update(); });
    });
    // Opening reads the whole keyboard; the window says which one it waits for.
    const QString opening = combobox_devices_->currentIndex() >= 0
                                ? tr_main("Opening %1...").arg(combobox_devices_->currentText())
                                : QString();
    if (!opening.isEmpty())
        statusBar()->showMessage(opening);
    const std::shared_ptr<void> opened(nullptr, [this, opening](void*) {
        if (!opening.isEmpty() && statusBar()->currentMessage() == opening)
            statusBar()->clearMessage();
    });
    try {
        autorefresh_->select_device(combobox_devices_->currentIndex());
    } catch (const ProtocolError& e) {
        const QString detail = e.message().isEmpty() ? QString() : e.message() + QLatin1Char('\n');
        show_warning(this, QString(),
                     tr_main("Unsupported protocol version!\n") + detail +
                         tr_main("Please download latest Kelo from ") + QString::fromLatin1(DOWNLOAD_PAGE));
    }
    if (const Keyboard* keyboard = current_keyboard();
        keyboard && keyboard->keyboard_id() && is_example_keyboard_id(*keyboard->keyboard_id())) {
        show_warning(this, QString(),
                     tr_main("An example keyboard UID was detected.\nPlease change your keyboard UID to be unique "
                             "before you ship!"));
    }
    rebuild();
    refresh_tabs();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (first_open_pending_ && event->type() == QEvent::Paint) {
        // After this paint, not inside it: the open sends and waits.
        QTimer::singleShot(0, this, guarded("MainWindow::first_open", [this] {
                               if (!std::exchange(first_open_pending_, false))
                                   return;
                               on_device_selected();
                           }));
    }
    return handled;
}

void MainWindow::take_deferred_update()
{
    guarded("MainWindow::on_devices_updated", [this] {
        if (!deferred_update_)
            return;
        const auto [devices, hard] = *std::exchange(deferred_update_, std::nullopt);
        on_devices_updated(devices, hard);
    })();
}

Keyboard* MainWindow::current_keyboard() const
{
    const auto& current = autorefresh_->current_device();
    return current ? current->keyboard() : nullptr;
}

void MainWindow::rebuild()
{
    const auto& current = autorefresh_->current_device();
    const bool is_keyboard = dynamic_cast<KeloKeyboard*>(current.get()) != nullptr;

    // A keyboard that was left half-way through an unlock is taken through
    // it now, and read again once it is unlocked.
    if (Keyboard* keyboard = current_keyboard(); keyboard && keyboard->get_unlock_in_progress()) {
        Unlocker::unlock(*keyboard);
        keyboard->reload();
    }

    security_menu_->menuAction()->setVisible(is_keyboard);
    actions_->set_keyboard(is_keyboard ? current->title() : QString());

    // The widgets name keycodes by the registry in force: the shown keyboard's.
    install_keycode_registry(current_keyboard() ? current_keyboard()->keycodes() : nullptr);
    history_->attach(current_keyboard());
    if (current)
        ensure_editors();
    for (const EditorTab& tab : editors_)
        tab.editor->rebuild(current);
}

void MainWindow::refresh_tabs()
{
    std::vector<EditorTab> wanted;
    for (const EditorTab& tab : editors_) {
        if (tab.editor->valid())
            wanted.push_back(tab);
    }
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const EditorTab& a, const EditorTab& b) { return a.tab_position < b.tab_position; });
    const auto is_wanted = [&](const QWidget* page) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const EditorTab& tab) { return tab.container == page; });
    };

    // The current tab is left once, and the first one entered once the tabs are in place; the tab widget's own
    // changes of its current tab on the way activate nothing.
    on_tab_changed(-1);
    {
        QSignalBlocker blocker(tabs_);
        // Tabs that stay are kept where they are, so their pages are not hidden and shown again: for a keyboard
        // opened after another one, that would lay out and show every widget of the Keymap tab anew.
        for (int i = tabs_->count() - 1; i >= 0; --i) {
            if (!is_wanted(tabs_->widget(i)))
                tabs_->removeTab(i);
        }
        for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
            const EditorTab& tab = wanted[static_cast<size_t>(i)];
            const QString own_title = tab.editor->tab_title();
            const QString title =
                own_title.isEmpty() ? QCoreApplication::translate("MainWindow", tab.label) : own_title;
            if (tabs_->widget(i) == tab.container) {
                tabs_->setTabText(i, title);
                continue;
            }
            if (const int at = tabs_->indexOf(tab.container); at >= 0)
                tabs_->removeTab(at);
            tabs_->insertTab(i, tab.container, title);
        }
        tabs_->setCurrentIndex(0);
    }
    on_tab_changed(tabs_->currentIndex());
}

void MainWindow::on_tab_changed(int index)
{
    if (tray_keycodes_)
        tray_keycodes_->dismiss();
    auto* new_tab = index >= 0 ? qobject_cast<EditorContainer*>(tabs_->widget(index)) : nullptr;
    if (current_tab_)
        current_tab_->editor()->deactivate();
    if (new_tab)
        new_tab->editor()->activate();
    current_tab_ = new_tab;
    update_history_hold();
}

void MainWindow::lock_ui()
{
    ++ui_lock_count_;
    if (ui_lock_count_ == 1) {
        autorefresh_->_lock();
        set_controls_enabled(false);
    }
    update_history_hold();
}

void MainWindow::unlock_ui()
{
    if (ui_lock_count_ == 0) {
        qWarning("unlock_ui called without a matching lock_ui");
        return;
    }
    --ui_lock_count_;
    if (ui_lock_count_ == 0) {
        autorefresh_->_unlock();
        set_controls_enabled(true);
    }
    update_history_hold();
}

void MainWindow::update_history_hold()
{
    const bool testing = current_tab_ && matrix_tester_ && current_tab_->editor() == matrix_tester_;
    history_->set_held(testing || ui_lock_count_ > 0);
}

void MainWindow::set_controls_enabled(bool enabled)
{
    tabs_->setEnabled(enabled);
    combobox_devices_->setEnabled(enabled);
    btn_refresh_devices_->setEnabled(enabled);
}

void MainWindow::show_error(const QString& text)
{
    show_critical(this, QString(), text);
}

QString MainWindow::get_theme() const
{
    return settings_.value(QStringLiteral("theme"), QStringLiteral("Dark")).toString();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    settings_.setValue(QStringLiteral("size"), size());
    settings_.setValue(QStringLiteral("pos"), pos());
    settings_.setValue(QStringLiteral("maximized"), isMaximized());
    event->accept();
}

} // namespace kelo
