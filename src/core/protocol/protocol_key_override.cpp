#include "core/protocol/protocol_key_override.h"

namespace kelo {

void ProtocolKeyOverride::reload_key_override()
{
}

} // namespace kelo
