// The speech client logs through its own category, "kov.speech", so that a host can tell its messages
// from its own. Debug lines are off unless a host turns them on (QT_LOGGING_RULES="kov.speech.debug=true"):
// a correct run prints nothing; information, warnings and critical messages are always on.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovSpeech();
