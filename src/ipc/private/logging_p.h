// Bus messaging logs through its own category, "kov.ipc", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.ipc.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovIpc();
