/*
 * Locates test data below the folder compiled in as KELO_TEST_DATA_DIR and reads it whole.
 */
#include "test_data.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kelo::test {

QString data_dir()
{
    return QStringLiteral(KELO_TEST_DATA_DIR);
}

QString data_path(const QString& relative)
{
    return data_dir() + QLatin1Char('/') + relative;
}

QByteArray read_data(const QString& relative)
{
    QFile file(data_path(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        // Marks the test as failed without stopping it, so the caller goes on with an empty array.
        ADD_FAILURE() << "cannot read test data " << relative.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace kelo::test
