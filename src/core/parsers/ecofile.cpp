#include "core/parsers/ecofile.h"
#include "core/regularfile.h"
#include "core/private/logging_p.h"

#include <QDebug>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <vector>

namespace {

// QStringView::trimmed, without the call for the usual text that has nothing to trim.
inline QStringView trimmed(QStringView text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    return text.trimmed();
}

QStringView unquote(QStringView field, QChar separator)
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
    return field;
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

// UTF-16 or UTF-32 code units without their carriage returns: a table's text has none.
template <typename Unit>
QString fromUtfUnits(const char* data, int size, bool bigEndian)
{
    QString text;
    text.reserve(size / int(sizeof(Unit)) * (sizeof(Unit) == 4 ? 2 : 1));
    for (const char* p = data; p + sizeof(Unit) <= data + size; p += sizeof(Unit)) {
        const Unit unit = bigEndian ? qFromBigEndian<Unit>(p) : qFromLittleEndian<Unit>(p);
        if (unit == '\r')
            continue;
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

bool startsWith(const char* data, int size, const char* mark, int length)
{
    return size >= length && std::memcmp(data, mark, size_t(length)) == 0;
}

// How a file's bytes encode its text: a byte order mark of UTF-32, UTF-16 or UTF-8 (looked for
// in that order, as a text stream with the UTF-8 codec did) selects its encoding and is dropped;
// without one the text is UTF-8.
struct Encoding
{
    int markSize;
    int unitSize; // 1 for UTF-8
    bool bigEndian;
};

Encoding encodingOf(const QByteArray& bytes)
{
    static const struct
    {
        const char* mark;
        Encoding encoding;
    } marks[] = {{"\x00\x00\xFE\xFF", {4, 4, true}}, {"\xFF\xFE\x00\x00", {4, 4, false}},
                 {"\xFE\xFF", {2, 2, true}}, {"\xFF\xFE", {2, 2, false}},
                 {"\xEF\xBB\xBF", {3, 1, false}}};
    for (const auto& mark : marks) {
        if (startsWith(bytes.constData(), bytes.size(), mark.mark, mark.encoding.markSize))
            return mark.encoding;
    }
    return Encoding{0, 1, false};
}

// UTF-8 text without its carriage returns. A mark at the start is text: only the file's first,
// already dropped, names the encoding (fromUtf8 would drop it).
QString fromUtf8(const char* data, int size)
{
    QString text = startsWith(data, size, "\xEF\xBB\xBF", 3)
                       ? QChar(QChar::ByteOrderMark) + QString::fromUtf8(data + 3, size - 3)
                       : QString::fromUtf8(data, size);
    text.remove(QLatin1Char('\r'));
    return text;
}

// The text of the bytes from `begin` to `end`, which hold whole code units.
QString decode(const char* data, int begin, int end, const Encoding& encoding)
{
    switch (encoding.unitSize) {
    case 4:
        return fromUtfUnits<quint32>(data + begin, end - begin, encoding.bigEndian);
    case 2:
        return fromUtfUnits<quint16>(data + begin, end - begin, encoding.bigEndian);
    default:
        return fromUtf8(data + begin, end - begin);
    }
}

// Where the first line feed at or after `from` ends, or -1 when there is none before `end`.
int afterLineFeed(const char* data, int from, int end, const Encoding& encoding)
{
    if (encoding.unitSize == 1) {
        const void* lineFeed = std::memchr(data + from, '\n', size_t(end - from));
        return lineFeed ? int(static_cast<const char*>(lineFeed) - data) + 1 : -1;
    }
    for (int at = from; at + encoding.unitSize <= end; at += encoding.unitSize) {
        const char* const p = data + at;
        const quint32 code = encoding.unitSize == 4
            ? (encoding.bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p))
            : (encoding.bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p));
        if (code == '\n')
            return at + encoding.unitSize;
    }
    return -1;
}

} // namespace

EcoFile::Header::Header() : m_separator(';') {}

// The column names of a table, each name once, and where each name's value stands in a data line.
class EcoFile::Row::Columns
{
public:
    explicit Columns(const QStringList& header)
    {
        // Ascending by name, as a map orders its keys; of a name given twice the later column
        // wins, so its field is the one read.
        std::vector<int> order(size_t(header.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&header](int a, int b) { return header.at(a) < header.at(b); });
        names.reserve(header.size());
        fields.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const QString& name = header.at(order[i]);
            if (i + 1 < order.size() && header.at(order[i + 1]) == name)
                continue;
            names.append(name);
            fields.push_back(order[i]);
        }
    }

    // The position of the name among the names, or -1.
    int indexOf(const QString& name) const
    {
        const auto it = std::lower_bound(names.cbegin(), names.cend(), name);
        return it != names.cend() && *it == name ? int(it - names.cbegin()) : -1;
    }

    QStringList names;
    std::vector<int> fields;
};

// Lines of a table as read, with the bounds of the values the rows read from them.
class EcoFile::Row::Text
{
public:
    // The value at `index` of the values from `first` on.
    QStringView value(int first, int index) const
    {
        const size_t at = size_t(first) + 2 * size_t(index);
        return QStringView(text).mid(bounds[at], bounds[at + 1]);
    }

    QString text;
    std::vector<int> bounds; // where each value begins, and its length
};

EcoFile::Row::Row() : m_first(0), m_entryId(0) {}

int EcoFile::Row::length() const
{
    const int read = m_columns ? int(m_columns->names.size()) : 0;
    int inserted = 0;
    for (auto it = m_own.keyBegin(); it != m_own.keyEnd(); ++it) {
        if (read == 0 || m_columns->indexOf(*it) < 0)
            ++inserted;
    }
    return read + inserted;
}

const QMap<QString, QString>& EcoFile::Row::values() const
{
    // Callers hold the reference (a loop calls values() for begin and end): the map must be one
    // and lasting, so the read values join the row's own ones once and stay there.
    if (m_columns) {
        const QStringList& names = m_columns->names;
        for (int i = 0; i < names.size(); ++i) {
            if (!m_own.contains(names.at(i)))
                m_own.insert(names.at(i), m_text->value(m_first, i).toString());
        }
        m_columns.reset();
        m_text.reset();
    }
    return m_own;
}

QString& EcoFile::Row::operator[](const QString& column)
{
    const auto own = m_own.find(column);
    if (own != m_own.end())
        return *own;
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    return m_own[column] = i >= 0 ? m_text->value(m_first, i).toString() : QString();
}

QString EcoFile::Row::operator[](const QString& column) const
{
    const auto own = m_own.constFind(column);
    if (own != m_own.cend())
        return *own;
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    return i >= 0 ? m_text->value(m_first, i).toString() : QString();
}

EcoFile::EcoFile() = default;

bool EcoFile::parse(const QString& path)
{
    QByteArray bytes;
    QString why;
    if (Kov::readRegularFile(path, MaxFileSize, &bytes, &why) != Kov::RegularFileStatus::Read) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Cannot read" << path << why;
        return false;
    }
    // Lines are read in the text that the rows read from them keep.
    const auto parseLines = [this](QString decoded) {
        m_reading = std::make_shared<Row::Text>();
        m_reading->text = std::move(decoded);
        const QStringView text(m_reading->text);
        const qsizetype size = text.size();
        qsizetype start = 0;
        while (start < size) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = size;
            const QStringView line = trimmed(text.mid(start, end - start));
            start = end + 1;
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('#')))
                parseHeaderLine(line.toString());
            else
                parseDataLine(line);
        }
        m_reading.reset();
    };

    // The files are written in UTF-8 whatever the locale. An incomplete sequence or unit at the
    // very end gives nothing, as with a text stream.
    const Encoding encoding = encodingOf(bytes);
    const char* const data = bytes.constData();
    const int begin = encoding.markSize;
    const int end = encoding.unitSize == 1
        ? withoutIncompleteTail(bytes, begin)
        : begin + (bytes.size() - begin) / encoding.unitSize * encoding.unitSize;

    // Decoded a piece of whole lines at a time, the text stays in the cache while it is read, and
    // a row keeps only the text of the lines around it. A piece ends after a line feed, where a
    // decoder starts afresh, so the pieces decode as the whole file would. Carriage returns go
    // wherever they stand, as they always have (the files were read in text mode); but only once
    // decoded, as a byte 0x0D may be part of a wider character.
    constexpr int PieceSize = 16 * 1024; // a multiple of every unit size
    for (int pos = begin; pos < end;) {
        const int pieceEnd = end - pos > PieceSize
            ? afterLineFeed(data, pos + PieceSize, end, encoding) : -1;
        const int next = pieceEnd < 0 ? end : pieceEnd;
        parseLines(decode(data, pos, next, encoding));
        pos = next;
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
        m_rowColumns.reset();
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

    if (!m_rowColumns)
        m_rowColumns = std::make_shared<const Row::Columns>(columns);
    const Row::Columns& layout = *m_rowColumns;

    // Only the bounds of the values are kept, in the text they stand in: a row needs no memory
    // of its own, and a large table is read with few allocations (Qt 6 holds each in a block of
    // its own, which made reading a table take twice the time it does now).
    Row::Text& reading = *m_reading;
    const QChar* const base = reading.text.constData();
    const int first = int(reading.bounds.size());
    for (const int field : layout.fields) {
        const QStringView value = unquote(fields.at(field), separator);
        reading.bounds.push_back(value.isEmpty() ? 0 : int(value.data() - base));
        reading.bounds.push_back(int(value.size()));
    }
    const quint16 entryId = quint16(m_rows.size() + 1);
    m_rows.append(Row());
    Row& row = m_rows.last();
    row.m_columns = m_rowColumns;
    row.m_text = m_reading;
    row.m_first = first;
    row.m_entryId = entryId;
}
