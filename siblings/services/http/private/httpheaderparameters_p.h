// Reading and writing of header values of the form `value *( ";" name "=" token-or-quoted )`.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace HttpHeaderParameters {

using Parameters = QList<QPair<QByteArray, QByteArray>>;

// Splits a header value into its main value and its parameters (names in lower case, quoted
// values unescaped). False for a malformed value or a parameter given twice.
bool parseParameters(const QByteArray& line, QByteArray* main, Parameters* parameters);

QByteArray parameterValue(const Parameters& parameters, const QByteArray& name);

// `name=value`, quoted when the value is not a token (or is empty).
QByteArray formatParameter(const QByteArray& name, const QByteArray& value);

} // namespace HttpHeaderParameters
