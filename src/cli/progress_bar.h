#pragma once

#include <QTextStream>

namespace kelo::cli {

// Progress on the console: on a terminal one bar redrawn in place
// ("\r[#####-----]  50%"); otherwise a plain line at every tenth
// ("progress 50%"), so a log file or pipe gets a few whole lines.
class ProgressBar {
public:
    ProgressBar(QTextStream& out, bool terminal);

    // `fraction` from 0 to 1; draws only when the whole percentage changed.
    void update(double fraction);
    // Ends the bar's line, if one is drawn, so that other output starts on
    // a line of its own.
    void break_line();

    // True when `stream` writes to a terminal.
    static bool is_terminal(QTextStream& stream);

private:
    QTextStream& out_;
    bool terminal_;
    int percent_ = -1;
    bool open_line_ = false;
};

} // namespace kelo::cli
