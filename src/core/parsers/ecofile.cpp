#include "core/parsers/ecofile.h"

#include <QFile>
#include <QTextStream>

namespace {

QString unquote(const QString& trimmedField, char separator)
{
    QString field = trimmedField.trimmed();
    const QChar sep = QChar::fromLatin1(separator);
    if (field.startsWith(sep))
        field.remove(0, 1);
    if (field.startsWith(QLatin1Char(' ')))
        field.remove(0, 1);
    if (field.startsWith(QLatin1Char('"')))
        field.remove(0, 1);
    if (field.endsWith(QLatin1Char('"')))
        field.chop(1);
    return field;
}

} // namespace

EcoFile::Header::Header() : m_separator(';') {}

EcoFile::Row::Row() : m_entryId(0) {}

EcoFile::EcoFile() = default;

bool EcoFile::parse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    // The files are written in UTF-8 whatever the locale, so decode them as such.
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char('#')))
            parseHeaderLine(trimmed);
        else
            parseDataLine(trimmed);
    }
    return true;
}

void EcoFile::parseHeaderLine(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (line.startsWith(QLatin1String("#ECO "))) {
        if (parts.size() != 3)
            return;
        m_header.m_version = parts.at(1).trimmed();
        QString encoding = parts.at(2).trimmed();
        if (encoding.endsWith(QLatin1Char(';')))
            encoding.chop(1);
        m_header.m_encoding = encoding;
    } else if (line.startsWith(QLatin1String("#Separator"))) {
        if (parts.size() != 2)
            return;
        bool ok = false;
        const uint code = parts.at(1).trimmed().toUInt(&ok, 16);
        if (ok)
            m_header.m_separator = char(code & 0xFF);
    } else if (line.startsWith(QLatin1String("#Column"))) {
        if (parts.size() != 2)
            return;
        m_header.m_columns.append(parts.at(1).trimmed());
    }
}

const QRegularExpression& EcoFile::fieldPattern()
{
    if (!m_hasFieldPattern || m_patternSeparator != m_header.m_separator) {
        // A field is a run of characters other than the separator and quotes, quoted stretches
        // (which may hold the separator), and one separator at its start only. \G anchors that
        // separator at the position where each search begins. The separator goes in by its code
        // so that characters special inside a class ("]", "^", "\", "-") stay literal.
        const QString sep = QStringLiteral("\\x{%1}")
                                .arg(uint(uchar(m_header.m_separator)), 0, 16);
        m_fieldPattern = QRegularExpression(
            QStringLiteral("((?:[^%1\"]|\"[^\"]*\"|\\G[%1])+)").arg(sep));
        m_fieldPattern.optimize();
        m_patternSeparator = m_header.m_separator;
        m_hasFieldPattern = true;
    }
    return m_fieldPattern;
}

void EcoFile::parseDataLine(const QString& line)
{
    const QRegularExpression& pattern = fieldPattern();
    QStringList fields;
    int offset = 0;
    while (offset < line.size()) {
        const QRegularExpressionMatch match = pattern.match(line, offset);
        if (!match.hasMatch())
            break;
        fields.append(match.captured(0).trimmed());
        offset = match.capturedEnd(0);
    }

    // A line of quote characters only has no fields at all and is no row.
    const QStringList& columns = m_header.m_columns;
    if (fields.isEmpty() || fields.size() != columns.size())
        return;

    Row row;
    for (int i = 0; i < columns.size(); ++i)
        row.m_values.insert(columns.at(i), unquote(fields.at(i), m_header.m_separator));
    row.m_entryId = quint16(m_rows.size() + 1);
    m_rows.append(row);
}
