#include "core/parsers/ecofile.h"
#include "core/regularfile.h"
#include "core/private/logging_p.h"

#include <QDebug>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// QStringView::trimmed, without the call for the usual text that has nothing to trim.
inline QStringView trimmed(QStringView text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    return text.trimmed();
}

QString unquote(QStringView field, QChar separator)
{
    field = trimmed(field);
    if (field.startsWith(separator))
        field = field.mid(1);
    if (field.startsWith(QLatin1Char(' ')))
        field = field.mid(1);
    if (field.startsWith(QLatin1Char('"')))
        field = field.mid(1);
    if (field.endsWith(QLatin1Char('"')))
        field.chop(1);
    return field.toString();
}

// Finds the next field of a data line, searching from `start`: the first run, at or after
// `start`, of characters other than the separator and quotes and of quoted stretches (which may
// hold the separator), where one separator may stand first only when the run begins at `start`.
// So every field after the first begins with its separator, and two separators in a row give an
// empty field. Returns the end of the run and sets *begin, or returns -1 when there is none.
int findField(QStringView text, int start, QChar separator, int* begin)
{
    const QChar quote(QLatin1Char('"'));
    const int size = int(text.size());
    for (int first = start; first < size; ++first) {
        int pos = first;
        while (pos < size) {
            const QChar c = text[pos];
            if (c != separator && c != quote) {
                ++pos;
                continue;
            }
            if (c == quote) {
                // Quoted stretches make up most of a table's text: found at once, not char by char.
                const qsizetype close = pos + 1 < size ? text.indexOf(quote, pos + 1) : -1;
                if (close >= 0) {
                    pos = int(close) + 1;
                    continue;
                }
                // An unterminated quote ends the run, unless it is the separator itself.
            }
            if (c == separator && pos == start) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos > first) {
            *begin = first;
            return pos;
        }
    }
    return -1;
}

// The length of `bytes` without an incomplete UTF-8 sequence at its very end: a lead byte of a
// sequence longer than what follows it, when all that follows continues it.
int withoutIncompleteTail(const QByteArray& bytes, int begin)
{
    const int size = bytes.size();
    for (int lead = size - 1; lead >= begin && lead >= size - 3; --lead) {
        const uchar b = uchar(bytes.at(lead));
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte
        const int needed = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        return size - lead < needed ? lead : size;
    }
    return size;
}

// UTF-16 or UTF-32 code units after a byte order mark; a partial unit at the end gives nothing.
template <typename Unit>
QString fromUtfUnits(const QByteArray& bytes, int begin, bool bigEndian)
{
    QString text;
    text.reserve((bytes.size() - begin) / int(sizeof(Unit)) * (sizeof(Unit) == 4 ? 2 : 1));
    const char* p = bytes.constData() + begin;
    for (int i = begin; i + int(sizeof(Unit)) <= bytes.size(); i += int(sizeof(Unit)), p += sizeof(Unit)) {
        const Unit unit = bigEndian ? qFromBigEndian<Unit>(p) : qFromLittleEndian<Unit>(p);
        if (sizeof(Unit) == 2 || unit <= 0xFFFF) {
            text.append(QChar(ushort(unit))); // a lone surrogate is kept, as the codec kept it
        } else if (unit <= 0x10FFFF) {
            text.append(QChar(QChar::highSurrogate(uint(unit))));
            text.append(QChar(QChar::lowSurrogate(uint(unit))));
        } else {
            text.append(QChar(QChar::ReplacementCharacter));
        }
    }
    return text;
}

bool startsWith(const QByteArray& bytes, const char* mark, int length)
{
    return bytes.size() >= length && std::memcmp(bytes.constData(), mark, size_t(length)) == 0;
}

// Decodes a whole file as a text stream with the UTF-8 codec did: a byte order mark of UTF-32,
// UTF-16 or UTF-8 (looked for in that order) selects its encoding and is dropped, a second mark
// stays in the text, and an incomplete sequence at the very end gives nothing.
QString decode(const QByteArray& bytes)
{
    struct WideEncoding
    {
        const char* mark;
        int unitSize;
        bool bigEndian;
    };
    static const WideEncoding wideEncodings[] = {
        {"\x00\x00\xFE\xFF", 4, true}, {"\xFF\xFE\x00\x00", 4, false},
        {"\xFE\xFF", 2, true}, {"\xFF\xFE", 2, false}};
    for (const WideEncoding& encoding : wideEncodings) {
        if (startsWith(bytes, encoding.mark, encoding.unitSize))
            return encoding.unitSize == 4 ? fromUtfUnits<quint32>(bytes, 4, encoding.bigEndian)
                                          : fromUtfUnits<quint16>(bytes, 2, encoding.bigEndian);
    }
    const int begin = startsWith(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    const int end = withoutIncompleteTail(bytes, begin);
    const char* const data = bytes.constData() + begin;
    // fromUtf8 drops a leading mark itself: one after the dropped one is text.
    if (begin && end - begin >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        return QChar(QChar::ByteOrderMark) + QString::fromUtf8(data + 3, end - begin - 3);
    return QString::fromUtf8(data, end - begin);
}

} // namespace

EcoFile::Header::Header() : m_separator(';') {}

EcoFile::Row::Row() : m_entryId(0) {}

EcoFile::EcoFile() = default;

bool EcoFile::parse(const QString& path)
{
    QByteArray bytes;
    QString why;
    if (Kov::readRegularFile(path, MaxFileSize, &bytes, &why) != Kov::RegularFileStatus::Read) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Cannot read" << path << why;
        return false;
    }
    // Carriage returns go, as they always have (the files were read in text mode).
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size())))
        bytes.truncate(int(std::remove(bytes.begin(), bytes.end(), '\r') - bytes.begin()));

    // The files are written in UTF-8 whatever the locale.
    const QString text = decode(bytes);

    // One row a line at most: size the list once. Lines are counted with memchr, which looks at
    // many bytes a step.
    int lines = 1;
    const char* const last = bytes.constEnd();
    for (const char* p = bytes.constData();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(last - p)))) != nullptr; ++p)
        ++lines;
    m_rows.reserve(m_rows.size() + lines);

    const QStringView all(text);
    const qsizetype size = all.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), int(start));
        if (end < 0)
            end = size;
        const QStringView line = trimmed(all.mid(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#')))
            parseHeaderLine(line.toString());
        else
            parseDataLine(line);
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

void EcoFile::parseDataLine(QStringView text)
{
    // Field bounds first: most lines of a large table are kept, but the values are built only
    // once the field count is known to fit.
    QVarLengthArray<QStringView, 16> fields;
    const QChar separator(uchar(m_header.m_separator));
    int offset = 0;
    while (offset < text.size()) {
        int begin = 0;
        const int end = findField(text, offset, separator, &begin);
        if (end < 0)
            break;
        fields.append(trimmed(text.mid(begin, end - begin)));
        offset = end;
    }

    // A line of quote characters only has no fields at all and is no row.
    const QStringList& columns = m_header.m_columns;
    if (fields.isEmpty() || fields.size() != columns.size())
        return;

    // The row is built in place and each value moved into its entry: a copy of a text or of the
    // map shares it, and every share and release is an atomic operation, which would take a good
    // part of the time of a large table.
    const quint16 entryId = quint16(m_rows.size() + 1);
    m_rows.append(Row());
    Row& row = m_rows.last();
    // Columns are mostly named in ascending order: each is then placed after the last one
    // without a search (the map searches as usual when the hint does not fit).
    for (int i = 0; i < columns.size(); ++i)
        *row.m_values.insert(row.m_values.cend(), columns.at(i), QString()) = unquote(fields.at(i), separator);
    row.m_entryId = entryId;
}
