#pragma once

#include "speech/recognizerresult.h"

#include <QString>
#include <QTextStream>

// The demo host's standard output: what it does and what it receives.
QTextStream& out();
// Writes one line to standard error, where everything that went wrong goes (the libraries'
// warnings too), once standard output has been flushed.
void errorLine(const QString& line);

// A slot's dialog name, or its number when the catalogue has no such slot.
QString slotName(int slotId);
// A slot value as the host reads it: enumeration slots hold the member's position.
QString slotValueText(int slotId, const QString& value);
QString intentName(int intentId);
QString resultTypeName(RecognizerResult::ResultType type);

// Every intent with its readings and slot values, slots in ascending order.
void printResult(const QString& title, RecognizerResult::ResultType type, const RecognizerResult& result);
