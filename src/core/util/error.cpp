#include "core/util/error.h"

namespace kelo {

Error::Error(const QString& message) : std::runtime_error(message.toStdString())
{
}

Error::Error(const char* message) : std::runtime_error(message)
{
}

} // namespace kelo
