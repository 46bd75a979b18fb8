/*
 * Reads console lines from standard input, or from a given text while a ScopedConsoleInput exists.
 */
#include "cli/console_input.h"

#include <QIODevice>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace kelo::cli {

namespace {

// The stream reads from text by its address, so the two live together on the heap and text
// outlasts the stream.
struct ReplacedInput {
    QString text;
    std::unique_ptr<QTextStream> stream;
};

std::unique_ptr<ReplacedInput>& replaced_input()
{
    static std::unique_ptr<ReplacedInput> input;
    return input;
}

} // namespace

std::optional<QString> read_console_line()
{
    // Kept between calls because the stream reads ahead; a new one would lose buffered lines.
    static QTextStream terminal(stdin);
    QTextStream& in = replaced_input() ? *replaced_input()->stream : terminal;
    QString line;
    if (!in.readLineInto(&line))
        return std::nullopt;
    return line;
}

ScopedConsoleInput::ScopedConsoleInput(const QString& text)
{
    auto input = std::make_unique<ReplacedInput>();
    input->text = text;
    input->stream = std::make_unique<QTextStream>(&input->text, QIODevice::ReadOnly);
    replaced_input() = std::move(input);
}

ScopedConsoleInput::~ScopedConsoleInput()
{
    replaced_input().reset();
}

} // namespace kelo::cli
