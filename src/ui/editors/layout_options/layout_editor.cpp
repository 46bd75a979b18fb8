#include "ui/editors/layout_options/layout_editor.h"

#include "core/protocol/keyboard.h"
#include "ui/editors/layout_options/layout_choice.h"
#include "ui/widgets/keyboard_widget.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace kelo {

namespace {

constexpr double PREVIEW_SCALE = 0.7;

} // namespace

LayoutEditor::LayoutEditor() : keyboard_preview_(new KeyboardWidget(this)), grid_(new QGridLayout())
{
    keyboard_preview_->set_enabled(false);
    keyboard_preview_->set_scale(PREVIEW_SCALE);

    auto* grid_holder = new QWidget();
    grid_holder->setLayout(grid_);
    grid_holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    addStretch();
    addWidget(keyboard_preview_, 0, Qt::AlignHCenter);
    addWidget(grid_holder, 0, Qt::AlignHCenter);
    addStretch();
    keyboard_preview_->installEventFilter(this);
}

bool LayoutEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == keyboard_preview_ && event->type() == QEvent::Show && preview_stale_)
        update_preview();
    return BasicEditor::eventFilter(watched, event);
}

LayoutEditor::~LayoutEditor()
{
    // The preview and the options belong to the widget this editor is set on;
    // an editor never set on one (it still gives the keymap its choices) owns
    // them itself. The choices' widgets are in the options: choices first.
    choices_.clear();
    for (QWidget* widget : {static_cast<QWidget*>(keyboard_preview_), grid_->parentWidget()})
        if (widget && !widget->parentWidget())
            delete widget;
}

bool LayoutEditor::valid() const
{
    const Keyboard* kb = keyboard();
    return kb && kb->layout_labels() && !kb->layout_labels()->empty();
}

void LayoutEditor::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(std::move(device));
    if (!valid()) {
        // The tab is not shown, but the drawings of this keyboard still ask for choices: a keyboard whose keys
        // name options without labels must get variant 0, not the choices of the keyboard shown before.
        choices_.clear();
        return;
    }
    const Keyboard* kb = keyboard();
    {
        const QSignalBlocker blocker(this);
        choices_.clear();
        for (const LayoutLabel& label : *kb->layout_labels()) {
            auto callback = [this] { on_changed(); };
            if (label.choices)
                choices_.push_back(std::make_unique<SelectChoice>(grid_, label.title, *label.choices, callback));
            else
                choices_.push_back(std::make_unique<BooleanChoice>(grid_, label.title, callback));
        }
        unpack(kb->layout_options());
    }
    update_preview();
}

void LayoutEditor::layout_options_changed()
{
    const int64_t shown = pack();
    {
        // Following the keyboard is no change of the user's to write back.
        const QSignalBlocker blocker(this);
        unpack(keyboard()->layout_options());
    }
    if (pack() == shown)
        return;
    update_preview();
    emit choices_followed();
}

void LayoutEditor::keyboard_reloaded()
{
    // The definition was read again: its options may be others.
    rebuild(device());
    emit choices_followed();
}

int64_t LayoutEditor::pack() const
{
    uint64_t word = 0;
    for (const auto& choice : choices_) {
        const QString bits = choice->pack();
        // Bits beyond 64 cannot be stored anywhere (the keyboard keeps 32); the oldest fall off the top.
        for (const QChar bit : bits)
            word = (word << 1) | (bit == QLatin1Char('1') ? 1u : 0u);
    }
    return static_cast<int64_t>(word);
}

void LayoutEditor::unpack(int64_t value)
{
    // A keyboard without options holds -1; read it as no option chosen.
    QString bits = QString(100, QLatin1Char('0')) + QString::number(std::max<int64_t>(value, 0), 2);
    for (auto it = choices_.rbegin(); it != choices_.rend(); ++it) {
        const int width = static_cast<int>((*it)->pack().size());
        (*it)->unpack(bits.right(width));
        bits.chop(width);
        if (bits.size() < 100)
            bits.prepend(QString(100, QLatin1Char('0')));
    }
}

int LayoutEditor::get_choice(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= choices_.size())
        return 0;
    return choices_[static_cast<size_t>(index)]->choice();
}

void LayoutEditor::on_changed()
{
    emit changed();
    update_preview();
}

void LayoutEditor::update_preview()
{
    const Keyboard* kb = keyboard();
    if (!kb)
        return;
    // The Layout tab is usually not the one on screen while a keyboard
    // opens: its drawing is laid out when it is first shown.
    if (!keyboard_preview_->isVisible()) {
        preview_stale_ = true;
        return;
    }
    preview_stale_ = false;
    keyboard_preview_->set_keys(kb->keys(), kb->encoders());
    keyboard_preview_->update_layout();
    keyboard_preview_->update();
    keyboard_preview_->updateGeometry();
}

} // namespace kelo
