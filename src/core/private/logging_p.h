// The core library logs through its own category, "kov.core", so that a host can tell its messages
// from its own. Debug lines are off unless a host turns them on (QT_LOGGING_RULES="kov.core.debug=true"):
// a correct run prints nothing; information, warnings and critical messages are always on.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovCore();
