#pragma once

#include <QString>

#include <optional>

namespace kelo::cli {

// One line typed on the terminal (standard input), without its line break;
// absent at the end of the input. Commands ask their questions with it.
std::optional<QString> read_console_line();

// Replaces the terminal's input by `text` for the life of the object, so
// tests can answer a command's question.
class ScopedConsoleInput {
public:
    explicit ScopedConsoleInput(const QString& text);
    ~ScopedConsoleInput();
    ScopedConsoleInput(const ScopedConsoleInput&) = delete;
    ScopedConsoleInput& operator=(const ScopedConsoleInput&) = delete;
};

} // namespace kelo::cli
