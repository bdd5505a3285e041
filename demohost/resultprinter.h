#pragma once

#include "speech/recognizerresult.h"

#include <QString>
#include <QTextStream>

// The demo host's standard output.
QTextStream& out();

// A slot's dialog name, or its number when the catalogue has no such slot.
QString slotName(int slotId);
// A slot value as the host reads it: enumeration slots hold the member's position.
QString slotValueText(int slotId, const QString& value);
QString intentName(int intentId);
QString resultTypeName(RecognizerResult::ResultType type);

// Every intent with its readings and slot values, slots in ascending order.
void printResult(const QString& title, RecognizerResult::ResultType type, const RecognizerResult& result);
