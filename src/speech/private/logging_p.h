// The speech client logs through its own category, "kov.speech", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.speech.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovSpeech();
