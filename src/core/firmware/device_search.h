#pragma once

#include <QByteArray>

#include <memory>

namespace kelo {

class KeloBootloader;
class KeloKeyboard;

// Runs discovery as the firmware update does (no VIA collection, no
// sideload, matches logged) and answers the first bootloader, or product
// keyboard, whose identifier (read over a short-lived handle) is `uid`;
// null when none is. An empty `uid` matches nothing.
std::shared_ptr<KeloBootloader> find_bootloader_with_uid(const QByteArray& uid);
std::shared_ptr<KeloKeyboard> find_keyboard_with_uid(const QByteArray& uid);

} // namespace kelo
