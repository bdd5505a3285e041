// ECO table reader on any file content, checked against a straightforward reading of the format
// with one regular expression per field (slow, but plainly what the format says).
#include "fuzzsupport.h"

#include "core/parsers/ecofile.h"
#include "core/private/qtcompat_p.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtEndian>

namespace {

struct ReferenceTable
{
    QString version;
    QString encoding;
    char separator = ';';
    QStringList columns;
    QList<QMap<QString, QString>> rows;
};

QString unquote(QString field, char separator)
{
    field = field.trimmed();
    if (field.startsWith(QChar(uchar(separator))))
        field.remove(0, 1);
    if (field.startsWith(QLatin1Char(' ')))
        field.remove(0, 1);
    if (field.startsWith(QLatin1Char('"')))
        field.remove(0, 1);
    if (field.endsWith(QLatin1Char('"')))
        field.chop(1);
    return field;
}

void referenceHeaderLine(ReferenceTable& table, const QString& line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (line.startsWith(QLatin1String("#ECO "))) {
        if (parts.size() == 3) {
            table.version = parts.at(1).trimmed();
            table.encoding = parts.at(2).trimmed();
            if (table.encoding.endsWith(QLatin1Char(';')))
                table.encoding.chop(1);
        }
    } else if (line.startsWith(QLatin1String("#Separator"))) {
        bool ok = false;
        const uint code = parts.size() == 2 ? parts.at(1).trimmed().toUInt(&ok, 16) : 0;
        if (ok)
            table.separator = char(code & 0xFF);
    } else if (line.startsWith(QLatin1String("#Column"))) {
        if (parts.size() == 2)
            table.columns.append(parts.at(1).trimmed());
    }
}

void referenceDataLine(ReferenceTable& table, const QString& line)
{
    const QString sep = QStringLiteral("\\x{%1}").arg(uint(uchar(table.separator)), 0, 16);
    const QRegularExpression pattern(
        QStringLiteral("((?:[^%1\"]|\"[^\"]*\"|\\G[%1])+)").arg(sep));
    // The pattern matches valid UTF-16 only, while a lone surrogate is text the reader keeps: it
    // stands as the replacement character for the match, and the fields are cut from the line.
    QString matchable = line;
    for (int i = 0; i < matchable.size(); ++i) {
        if (matchable.at(i).isHighSurrogate() && i + 1 < matchable.size() && matchable.at(i + 1).isLowSurrogate())
            ++i;
        else if (matchable.at(i).isSurrogate())
            matchable[i] = QChar(QChar::ReplacementCharacter);
    }
    QStringList fields;
    int offset = 0;
    while (offset < line.size()) {
        const QRegularExpressionMatch match = pattern.match(matchable, offset);
        if (!match.hasMatch())
            break;
        fields.append(line.mid(match.capturedStart(0), match.capturedLength(0)).trimmed());
        offset = match.capturedEnd(0);
    }
    if (fields.isEmpty() || fields.size() != table.columns.size())
        return;
    QMap<QString, QString> row;
    for (int i = 0; i < fields.size(); ++i)
        row.insert(table.columns.at(i), unquote(fields.at(i), table.separator));
    table.rows.append(row);
}

ReferenceTable referenceParse(const QString& path)
{
    ReferenceTable table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        KovFuzz::fail("cannot read the input file");
    // The stream decodes as a table is read: UTF-8 unless a byte order mark names UTF-16 or
    // UTF-32. A carriage return is no text of a table wherever it stands, so each goes from the
    // decoded line; never from the bytes, where 0x0D may be part of a wider character.
    QByteArray bytes = file.readAll();
    // A UTF-32 unit beyond Unicode reads as the replacement character; Qt's codec would make two
    // broken surrogates of it.
    const bool utf32be = bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    if (utf32be || bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))) {
        for (int i = 4; i + 4 <= bytes.size(); i += 4) {
            char* const unit = bytes.data() + i;
            const quint32 code = utf32be ? qFromBigEndian<quint32>(unit) : qFromLittleEndian<quint32>(unit);
            if (code > 0x10FFFF) {
                if (utf32be)
                    qToBigEndian<quint32>(0xFFFD, unit);
                else
                    qToLittleEndian<quint32>(0xFFFD, unit);
            }
        }
    }
    QTextStream stream(bytes);
    Kov::QtCompat::setUtf8(stream);
    QString line;
    while (stream.readLineInto(&line)) {
        line.remove(QLatin1Char('\r'));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char('#')))
            referenceHeaderLine(table, trimmed);
        else
            referenceDataLine(table, trimmed);
    }
    return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString path = KovFuzz::scratchPath(QStringLiteral("table.eco"));
    KovFuzz::writeFile(path, data, size);

    EcoFile eco;
    KOV_FUZZ_CHECK(eco.parse(path));

    const ReferenceTable reference = referenceParse(path);
    KOV_FUZZ_CHECK(eco.header().version() == reference.version);
    KOV_FUZZ_CHECK(eco.header().encoding() == reference.encoding);
    KOV_FUZZ_CHECK(eco.header().separator() == reference.separator);
    KOV_FUZZ_CHECK(eco.header().columns() == reference.columns);
    KOV_FUZZ_CHECK(eco.rows().size() == reference.rows.size());
    for (int i = 0; i < eco.rows().size(); ++i) {
        KOV_FUZZ_CHECK(eco.rows().at(i).values() == reference.rows.at(i));
        KOV_FUZZ_CHECK(eco.rows().at(i).entryId() == quint16(i + 1));
    }
    return 0;
}
