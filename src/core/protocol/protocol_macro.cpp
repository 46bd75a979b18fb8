#include "core/protocol/protocol_macro.h"

namespace kelo {

void ProtocolMacro::reload_macros_early()
{
}

void ProtocolMacro::reload_macros_late()
{
}

} // namespace kelo
