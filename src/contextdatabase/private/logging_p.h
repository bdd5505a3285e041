// The context database logs through its own category, "kov.contextdatabase", so that a host can tell its messages
// from its own. Debug lines are off unless a host turns them on (QT_LOGGING_RULES="kov.contextdatabase.debug=true"):
// a correct run prints nothing; information, warnings and critical messages are always on.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovContextDatabase();
