#pragma once

#include <QByteArray>
#include <QString>

namespace kelo::cli {

// Whole content of a file named on the command line; throws kelo::Error
// naming the file and the reason when it cannot be read.
QByteArray read_input_file(const QString& path);

} // namespace kelo::cli
