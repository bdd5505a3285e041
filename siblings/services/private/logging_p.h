// The sibling services stand-in logs through its own category, "kov.platform", so that a host can quiet it (for
// example QT_LOGGING_RULES="kov.platform.debug=false") without quieting its own messages.
#pragma once

#include <QLoggingCategory>

const QLoggingCategory& lcKovPlatform();
