#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show QString values in failure messages instead of their bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
