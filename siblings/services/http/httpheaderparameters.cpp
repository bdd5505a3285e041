/*
 * Splits a header value of the form "main; name=value; ..." into its parts and writes single
 * parameters back. The parser walks one position through the line with small helpers that advance
 * it, and stops at the first malformed piece. Names are stored in lower case, which lookups rely
 * on.
 */
#include "services/http/private/httpheaderparameters_p.h"

#include "services/http/httpdata.h"

namespace HttpHeaderParameters {

namespace {

void skipSpaces(const QByteArray& line, int* pos)
{
    while (*pos < line.size() && (line.at(*pos) == ' ' || line.at(*pos) == '\t'))
        ++*pos;
}

// Tests one character at a time with the header name check, so tokens here and header names accept
// the same characters. The result is empty when no such character is at the position.
QByteArray takeToken(const QByteArray& line, int* pos)
{
    const int begin = *pos;
    while (*pos < line.size() && HttpData::isValidHeaderName(QByteArray(1, line.at(*pos))))
        ++*pos;
    return line.mid(begin, *pos - begin);
}

} // namespace

bool parseParameters(const QByteArray& line, QByteArray* main, Parameters* parameters)
{
    // Both outputs are cleared first, but a later failure can leave them partly filled, so callers
    // must use them only after true.
    main->clear();
    parameters->clear();
    if (!HttpData::isValidHeaderValue(line))
        return false;
    int pos = 0;
    skipSpaces(line, &pos);
    const int begin = pos;
    while (pos < line.size() && line.at(pos) != ';')
        ++pos;
    *main = line.mid(begin, pos - begin).trimmed();
    if (main->isEmpty())
        return false;
    // At the top of each round pos is on a ';' or at the end; the check after the value keeps this
    // so.
    while (pos < line.size()) {
        ++pos; // the ';'
        skipSpaces(line, &pos);
        if (pos == line.size())
            break; // a trailing ';' is tolerated
        const QByteArray name = takeToken(line, &pos).toLower();
        skipSpaces(line, &pos);
        if (name.isEmpty() || pos == line.size() || line.at(pos) != '=')
            return false;
        ++pos;
        skipSpaces(line, &pos);
        QByteArray value;
        if (pos < line.size() && line.at(pos) == '"') {
            ++pos;
            bool closed = false;
            while (pos < line.size()) {
                const char c = line.at(pos++);
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character as it is, so \" adds a quote without
                // closing the string.
                if (c == '\\') {
                    if (pos == line.size())
                        return false;
                    value += line.at(pos++);
                } else {
                    value += c;
                }
            }
            if (!closed)
                return false;
        } else {
            value = takeToken(line, &pos);
            if (value.isEmpty())
                return false;
        }
        skipSpaces(line, &pos);
        if (pos < line.size() && line.at(pos) != ';')
            return false;
        // Names are already in lower case, so "Name=a; name=b" counts as a repeat and fails.
        for (const auto& parameter : qAsConst(*parameters)) {
            if (parameter.first == name)
                return false;
        }
        parameters->append(qMakePair(name, value));
    }
    return true;
}

// The name must be given in lower case. A missing parameter and one sent as "" both give an empty
// result.
QByteArray parameterValue(const Parameters& parameters, const QByteArray& name)
{
    for (const auto& parameter : parameters) {
        if (parameter.first == name)
            return parameter.second;
    }
    return QByteArray();
}

QByteArray formatParameter(const QByteArray& name, const QByteArray& value)
{
    if (HttpData::isValidHeaderName(value))
        return name + '=' + value;
    QByteArray quoted = name + "=\"";
    // Escapes exactly what parseParameters() unescapes: a"b is written as "a\"b".
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace HttpHeaderParameters
