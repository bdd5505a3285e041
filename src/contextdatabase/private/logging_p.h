// The context database logs through its own category, "kov.contextdatabase", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.contextdatabase.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovContextDatabase();
