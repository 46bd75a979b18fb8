#pragma once

#include <QByteArray>

namespace kelo {

// Whether `reply` can be the answer to `request` (both messages without the
// report id). Every open handle of a device receives every report the device
// sends (hidraw hands each one to every reader), so a report may answer
// another program's request, or an earlier request whose attempt timed out.
//
// VIA commands repeat the command byte and the bytes that select what is
// read or written (value id, keymap position, buffer offset and size), or
// come back whole behind 0xFF when the firmware does not know the command.
// Extension replies carry their answer from byte 0 and repeat nothing, so
// any reply can answer them; the transport then only knows that what was
// queued before the request was written is not the answer.
//
// hid_send uses it: it drops reports that do not answer its request while
// an attempt waits, and when the device sent replies but none answered,
// its error says so ("failed to communicate with the device: every reply it
// sent answered another request ..."). A handle whose device is gone
// (DeviceGoneError) ends the attempts at once.
bool reply_answers(const QByteArray& request, const QByteArray& reply);

} // namespace kelo
