// The core library logs through its own category, "kov.core", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.core.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovCore();
