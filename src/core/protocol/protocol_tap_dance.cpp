#include "core/protocol/protocol_tap_dance.h"

namespace kelo {

void ProtocolTapDance::reload_tap_dance()
{
}

} // namespace kelo
