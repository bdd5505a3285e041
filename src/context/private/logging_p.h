// Result context processing logs through its own category, "kov.context", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.context.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovContext();
