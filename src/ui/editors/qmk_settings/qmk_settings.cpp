/*
 * Shows the settings a keyboard supports as tab pages of check boxes and spin boxes, and writes
 * the user's edits back on request. A change of keyboard or settings marks the pages stale, and
 * ensure_pages builds them once the tab widget is on screen or a caller needs the rows. An edit
 * runs on_change, which compares the collected values with the connection's copy to set the title
 * marks and buttons. Save, Undo and Reset talk to the keyboard with busy_ set, so that
 * settings_changed ignores what they cause. After a failed write the settings are read again
 * before the error is reported.
 */
#include "ui/editors/qmk_settings/qmk_settings.h"

#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"
#include "ui/editor_host.h"
#include "ui/editors/qmk_settings/setting_option.h"
#include "ui/make_scrollable.h"
#include "ui/message_box.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/tab_titles.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStringList>
#include <QTabWidget>

#include <optional>

namespace kelo {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("QmkSettings", text);
}

// Picks the row kind by the field's "type". A missing or unknown type throws rather than skipping
// the field, which ends the page build; eventFilter and settings_changed catch that and report it.
std::unique_ptr<GenericOption> make_option(const nlohmann::ordered_json& field, QGridLayout* grid)
{
    const auto type = field.find("type");
    if (type != field.end() && *type == "boolean")
        return std::make_unique<BooleanOption>(field, grid);
    if (type != field.end() && *type == "integer")
        return std::make_unique<IntegerOption>(field, grid);
    throw Error(QStringLiteral("unsupported field type: %1").arg(QString::fromStdString(field.dump())));
}

} // namespace

QmkSettings::QmkSettings()
    : tabs_widget_(new QTabWidget()), btn_save_(new QPushButton(translated("Save"))),
      btn_undo_(new QPushButton(translated("Undo"))), btn_reset_(new QPushButton(translated("Reset"))),
      lbl_failure_(new QLabel())
{
    lbl_failure_->setWordWrap(true);
    lbl_failure_->setAlignment(Qt::AlignCenter);
    lbl_failure_->hide();

    connect(btn_save_, &QPushButton::clicked, this, guarded("QmkSettings::save", [this] { save(); }));
    connect(btn_undo_, &QPushButton::clicked, this,
            guarded("QmkSettings::reload_settings", [this] { reload_settings(); }));
    connect(btn_reset_, &QPushButton::clicked, this, guarded("QmkSettings::reset", [this] { reset(); }));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_save_);
    buttons->addWidget(btn_undo_);
    buttons->addWidget(btn_reset_);

    addWidget(lbl_failure_);
    addWidget(tabs_widget_, 1);
    addLayout(buttons);
    // Without this filter, pages left stale while the tab was hidden would still be missing or
    // outdated when it comes on screen.
    tabs_widget_->installEventFilter(this);
}

QmkSettings::~QmkSettings() = default;

bool QmkSettings::valid() const
{
    const Keyboard* kb = keyboard();
    // build_pages asks this too, so a keyboard that fails one of these tests gets no pages.
    return kb && kb->kelo_protocol() >= KELO_PROTOCOL_QMK_SETTINGS && !kb->qmk_settings().supported_settings().empty();
}

void QmkSettings::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    // Cleared before refresh_pages, because on_change reads it to decide whether Undo is enabled;
    // a failure on the previous keyboard must not carry over.
    read_failed_ = false;
    lbl_failure_->hide();
    // The connection has just read the settings (opening the keyboard or restoring a layout), so they are shown
    // from its copy rather than asked for a second time.
    refresh_pages();
}

void QmkSettings::refresh_pages()
{
    // Every selected keyboard rebuilds this editor, and dozens of settings rows cost more than the rest of a
    // selection: a tab not on screen builds them when it is first shown, or when something needs its rows.
    pages_stale_ = true;
    if (tabs_widget_->isVisible())
        ensure_pages();
}

void QmkSettings::ensure_pages() const
{
    if (!pages_stale_)
        return;
    // Cleared before the work, not after: show_values ends in on_change, whose prepare_settings
    // calls ensure_pages again, and with the flag still set that would recurse without end.
    pages_stale_ = false;
    auto* self = const_cast<QmkSettings*>(this);
    self->rebuild_pages();
    self->show_values();
}

bool QmkSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs_widget_ && event->type() == QEvent::Show) {
        // Qt does not support exceptions leaving an event handler, so a failed build is reported
        // here and the event is passed on either way.
        try {
            ensure_pages();
        } catch (...) {
            report_current_exception(QStringLiteral("in QmkSettings, showing the settings"));
        }
    }
    return BasicEditor::eventFilter(watched, event);
}

QTabWidget* QmkSettings::tabs_widget() const
{
    ensure_pages();
    return tabs_widget_;
}

const std::vector<std::vector<std::unique_ptr<GenericOption>>>& QmkSettings::tabs() const
{
    ensure_pages();
    return tabs_;
}

// While busy_ is set nothing is refreshed: a refresh in the middle of a save would fill the rows
// from the connection's copy again and wipe edits off the screen.
void QmkSettings::settings_changed()
{
    // A layout restore or a reload changes the settings behind the editor's back; what it shows follows.
    if (busy_)
        return;
    try {
        refresh_pages();
    } catch (...) {
        report_current_exception(QStringLiteral("in QmkSettings, showing changed settings"));
    }
}

void QmkSettings::rebuild_pages()
{
    // The user stays on the page they were on when it is still there.
    const int current = tabs_widget_->currentIndex();
    // page_names_ runs parallel to the tab widget's pages, so one index fits both. The name is
    // copied because build_pages empties the vector, and it is the name that is looked up
    // afterwards because a page may move: if the page before it disappears, page 2 is found again
    // as page 1.
    const QString current_name = current >= 0 ? page_names_.at(static_cast<size_t>(current)) : QString();
    build_pages();
    const auto again = std::find(page_names_.begin(), page_names_.end(), current_name);
    if (current >= 0 && again != page_names_.end())
        tabs_widget_->setCurrentIndex(static_cast<int>(again - page_names_.begin()));
}

void QmkSettings::build_pages()
{
    // The rows go first, while the grids they take their widgets out of still exist. remove() only
    // schedules the widgets' deletion; clearing tabs_ then destroys the option objects themselves.
    for (auto& rows : tabs_)
        for (auto& row : rows)
            row->remove();
    tabs_.clear();
    page_names_.clear();
    // QTabWidget::clear takes the pages out without deleting them, so the scroll areas are
    // destroyed through misc_widgets_.
    tabs_widget_->clear();
    for (QWidget* widget : misc_widgets_) {
        widget->hide();
        widget->deleteLater();
    }
    misc_widgets_.clear();

    const Keyboard* kb = keyboard();
    if (!valid())
        return;
    const std::set<int>& supported = kb->qmk_settings().supported_settings();
    const auto definition = QmkSettingsDefinition::current();
    const auto tabs = definition->settings_defs().find("tabs");
    if (tabs == definition->settings_defs().end())
        return;
    for (const auto& tab : *tabs) {
        const auto& fields = tab.at("fields");
        // A field counts when it has an integer "qsid" that is in the keyboard's list. The same
        // test chooses the pages and then their rows, so no page comes out empty.
        auto shown = [&](const nlohmann::ordered_json& field) {
            return field.contains("qsid") && field["qsid"].is_number_integer() &&
                   supported.contains(field["qsid"].get<int>());
        };
        if (std::none_of(fields.begin(), fields.end(), shown))
            continue;

        auto* grid = new QGridLayout();
        auto* grid_holder = new QWidget();
        grid_holder->setLayout(grid);
        grid_holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        auto* page_layout = new QVBoxLayout();
        page_layout->addWidget(grid_holder, 0, Qt::AlignHCenter);
        page_layout->addStretch();
        // A long page scrolls rather than stretching the window.
        QScrollArea* page = make_scrollable(page_layout);
        // Recorded before the rows are made: if make_option throws, the next build still finds
        // this page and deletes it.
        misc_widgets_.push_back(page);

        std::vector<std::unique_ptr<GenericOption>> rows;
        for (const auto& field : fields) {
            if (!shown(field))
                continue;
            rows.push_back(make_option(field, grid));
            connect(rows.back().get(), &GenericOption::changed, this,
                    guarded("QmkSettings::on_change", [this] { on_change(); }));
        }
        const QString name = QString::fromStdString(tab.value("name", std::string()));
        tabs_widget_->addTab(page, name);
        // Name and rows are appended along with the tab, which keeps one index valid for the tab
        // widget, page_names_ and tabs_.
        page_names_.push_back(name);
        tabs_.push_back(std::move(rows));
    }
}

// reload() blocks the controls' signals, so filling the rows triggers no on_change; the single
// call at the end updates the marks and buttons for all of them. It also runs without a keyboard,
// which leaves Save disabled.
void QmkSettings::show_values()
{
    if (const Keyboard* kb = keyboard()) {
        for (auto& rows : tabs_)
            for (auto& row : rows)
                row->reload(kb->qmk_settings().settings());
    }
    on_change();
}

std::map<int, int64_t> QmkSettings::prepare_settings() const
{
    ensure_pages();
    std::map<int, int64_t> values;
    for (const auto& rows : tabs_) {
        for (const auto& row : rows) {
            // Rows sharing a qsid add up: a new map entry starts at 0, so checked boxes for bits 0
            // and 3 give 1 | 8 = 9. Rows without a value are left out, so a setting the keyboard
            // did not report is not sent as 0.
            if (row->has_value())
                values[row->qsid()] |= row->value();
        }
    }
    return values;
}

void QmkSettings::on_change()
{
    const std::map<int, int64_t> values = prepare_settings();
    const Keyboard* kb = keyboard();
    const std::map<int, int64_t> no_settings;
    const std::map<int, int64_t>& held = kb ? kb->qmk_settings().settings() : no_settings;
    bool any_modified = false;
    QStringList titles;
    for (size_t page = 0; page < tabs_.size(); ++page) {
        bool modified = false;
        for (const auto& row : tabs_[page]) {
            if (!row->has_value())
                continue;
            const auto it = held.find(row->qsid());
            // Compares the whole qsid, not the row's own bit: if the copy holds 9 and the box for
            // bit 3 is cleared, the collected value is 1, and each page with a row of that qsid
            // gets the mark. values.at finds its key because prepare_settings entered every row
            // that has a value.
            modified = modified || it == held.end() || it->second != values.at(row->qsid());
        }
        // Built from the plain name each time, so the marks cannot pile up.
        titles.push_back(page_names_[page] + (modified ? QStringLiteral("*") : QString()));
        any_modified = any_modified || modified;
    }
    set_tab_titles(*tabs_widget_, titles);
    btn_save_->setEnabled(any_modified);
    // After a failed read Undo is the way to ask again.
    btn_undo_->setEnabled(any_modified || read_failed_);
}

// Needs a keyboard; the callers check for one first. The error is returned rather than reported so
// that write_failed can join it to its own.
std::optional<QString> QmkSettings::read_keyboard()
{
    std::optional<QString> error;
    {
        const QScopedValueRollback<bool> busy(busy_, true);
        try {
            keyboard()->reload_settings();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // After a failed read the copy holds only what was read before the failure (often nothing): the pages show
    // that, and the note says why the rest is missing.
    read_failed_ = error.has_value();
    lbl_failure_->setText(error ? translated("The keyboard's settings could not be read. Press Undo to try again.")
                                : QString());
    lbl_failure_->setVisible(read_failed_);
    // The pages are rebuilt here even when off screen. Clearing the flag first keeps the
    // prepare_settings call inside show_values from building them a second time.
    pages_stale_ = false;
    rebuild_pages();
    show_values();
    return error;
}

void QmkSettings::report(const QString& error)
{
    // Without a host the error becomes an exception, so callers finish updating the pages before
    // they call this.
    if (!has_host())
        throw Error(error);
    host().show_error(error);
}

void QmkSettings::reload_settings()
{
    if (!keyboard())
        return;
    if (const auto error = read_keyboard())
        report(*error);
}

// Reads tabs_ without ensure_pages; save has already had the pages built through prepare_settings
// when it asks. A qsid shared by two check boxes yields both titles, separated by a comma.
QString QmkSettings::titles_of(int qsid) const
{
    QStringList titles;
    for (const auto& rows : tabs_)
        for (const auto& row : rows)
            if (row->qsid() == qsid)
                titles << QStringLiteral("\"%1\"").arg(row->label()->text());
    return titles.join(QStringLiteral(", "));
}

void QmkSettings::save()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    QStringList failures;
    {
        const QScopedValueRollback<bool> busy(busy_, true);
        // The loop walks a map returned by value, so nothing that happens to the rows meanwhile
        // affects it. A nonzero result is noted and the remaining settings are still sent, while
        // an exception ends the loop.
        for (const auto& [qsid, value] : prepare_settings()) {
            try {
                // The number is filled in first and the titles last, so a percent sign in a title
                // is not taken for a placeholder.
                if (kb->qmk_settings_set(qsid, value) != 0)
                    failures << translated("The keyboard refused the value %1 for %2.")
                                    .arg(static_cast<qlonglong>(value))
                                    .arg(titles_of(qsid));
            } catch (const std::exception& e) {
                // The keyboard no longer answers: the settings after this one would fail the same way.
                failures << QString::fromUtf8(e.what());
                break;
            }
        }
    }
    if (!failures.isEmpty()) {
        write_failed(failures.join(QLatin1Char('\n')));
        return;
    }
    // A save without failures is not followed by a read; the marks are worked out afresh against
    // the connection's copy.
    on_change();
}

void QmkSettings::reset()
{
    Keyboard* kb = keyboard();
    if (!kb)
        return;
    // Any answer other than Yes leaves the keyboard untouched.
    if (ask_destructive_question(parentWidget(), QString(), translated("Reset all settings to default values?")) !=
        QMessageBox::Yes)
        return;
    try {
        const QScopedValueRollback<bool> busy(busy_, true);
        kb->qmk_settings_reset();
    } catch (const std::exception& e) {
        write_failed(QString::fromUtf8(e.what()));
        return;
    }
    // The defaults come from the keyboard, so they have to be read back; this also drops unsaved
    // edits.
    reload_settings();
}

// The copy may hold values that never reached the keyboard: what is shown comes from reading it again, and the
// user hears of both failures in one box.
void QmkSettings::write_failed(const QString& error)
{
    QString text = error;
    // The read comes before the report, so the pages already show its outcome when the message
    // appears or when report throws for want of a host.
    if (const auto read_error = read_keyboard())
        text += QLatin1Char('\n') + translated("Reading the settings back failed as well: %1").arg(*read_error);
    report(text);
}

} // namespace kelo
