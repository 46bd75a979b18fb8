#pragma once

#include <QByteArray>
#include <QString>

namespace kelo::test {

// Folder of the checked-in test data (tests/data).
QString data_dir();

// Path of a file below tests/data.
QString data_path(const QString& relative);

// Whole content of a file below tests/data; fails the test when unreadable.
QByteArray read_data(const QString& relative);

} // namespace kelo::test
