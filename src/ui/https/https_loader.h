#pragma once

#include "ui/https/https_get.h"

#include <QString>
#include <QStringList>

namespace kelo {

// Loads the HTTPS module on first use and keeps it for the rest of the run.
// Looks only in the program's own folders: the installed module folder next
// to the program, and in a build tree the folder the build put it in.
// Returns its start function, or nullptr with `error` saying why (and tries
// again on the next call, so a module installed meanwhile is found).
HttpsGetStart https_get_start(QString& error);

// The search itself, over the given folders.
HttpsGetStart load_https_module(const QStringList& folders, QString& error);

} // namespace kelo
