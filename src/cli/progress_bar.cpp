/*
 * Draws progress as a redrawn bar or as plain lines, remembering the last percentage so that
 * repeated calls with the same one print nothing.
 */
#include "cli/progress_bar.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace kelo::cli {

namespace {

constexpr int BAR_WIDTH = 40;

} // namespace

ProgressBar::ProgressBar(QTextStream& out, bool terminal) : out_(out), terminal_(terminal)
{
}

void ProgressBar::update(double fraction)
{
    const int percent = std::clamp(static_cast<int>(fraction * 100), 0, 100);
    if (percent == percent_)
        return;
    const int previous = percent_;
    percent_ = percent;
    if (terminal_) {
        // Integer division rounds down: 7% fills 2 of the 40 cells.
        const int filled = percent * BAR_WIDTH / 100;
        out_ << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(BAR_WIDTH - filled, QLatin1Char('-'))
             << "] " << QStringLiteral("%1").arg(percent, 3) << '%';
        open_line_ = true;
    } else if (previous < 0 || percent / 10 != previous / 10) {
        // The first call prints whatever its percentage; later ones print when the tenth changes,
        // so a jump from 19 to 35 gives "progress 30%".
        out_ << "progress " << percent / 10 * 10 << "%\n";
    }
    out_.flush();
}

void ProgressBar::break_line()
{
    if (open_line_) {
        out_ << '\n';
        open_line_ = false;
    }
}

bool ProgressBar::is_terminal(QTextStream& stream)
{
    const auto* file = qobject_cast<QFile*>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle()) == 1;
}

} // namespace kelo::cli
