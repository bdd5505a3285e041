#pragma once

#include <QByteArray>
#include <QString>

// Checks a recognition result file before the simulated server answers with it, so that the demo
// host can refuse bad input with one clear message instead of showing a half-read result.
// Returns an empty text when the result is usable, else what is wrong with it.
// That covers everything the speech client's answer reader refuses (a refused answer would
// otherwise show as a result without intents).
QString checkRecognitionResult(const QByteArray& json);
