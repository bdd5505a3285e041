// The sibling services stand-in logs through its own category, "kov.platform", so that a host can tell its messages
// from its own. Debug lines are off unless a host turns them on (QT_LOGGING_RULES="kov.platform.debug=true"):
// a correct run prints nothing; information, warnings and critical messages are always on.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovPlatform();
