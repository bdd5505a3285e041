// ECO table reader on a 50,000-row orthography file against splitting the same file into lines
// and fields: reading the table, and reading it and then taking every value.
#include "benchsupport.h"

#include "core/parsers/ecofile.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr int Rows = 50000;

// An orthography table as the navigation service writes it.
const QString& orthographyFile()
{
    static const QString path = [] {
        const QString path = KovBench::tempPath(QStringLiteral("orthography.eco"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray content = "#ECO V1.2 UTF-8;\n#ECOScheme Orthography\n"
                             "#Column1 Entry_ID\n#Column2 Entry_Ortho\n#Column3 Entry_Pho\n"
                             "#Column4 Entry_namedObjID\n";
        static const char* const names[] = {"Hauptstra\xc3\x9f" "e", "Bahnhofstra\xc3\x9f" "e",
                                            "Am M\xc3\xbchlbach", "Rue de la Paix",
                                            "Kirchweg", "Schlossallee"};
        for (int i = 0; i < Rows; ++i) {
            content += QByteArray::number(100000 + i) + ";\"" + names[i % 6] + " "
                + QByteArray::number(i % 97) + "\";\"h aU p t . S t r a: . s @ | b a: n\";\""
                + QByteArray::number(7000000 + i) + "\"\n";
        }
        file.write(content);
        return path;
    }();
    return path;
}

void ours(benchmark::State& state)
{
    const QString& path = orthographyFile();
    for (auto _ : state) {
        EcoFile eco;
        eco.parse(path);
        if (eco.rows().size() != Rows)
            state.SkipWithError("rows lost");
        KovBench::keep(eco);
    }
}

// The same, then every value of every row taken as a text, as a reader that uses the whole table
// does: a row makes a value a text only when asked for it.
void oursEveryValue(benchmark::State& state)
{
    const QString& path = orthographyFile();
    const QStringList columns{QStringLiteral("Entry_ID"), QStringLiteral("Entry_Ortho"),
                              QStringLiteral("Entry_Pho"), QStringLiteral("Entry_namedObjID")};
    for (auto _ : state) {
        EcoFile eco;
        eco.parse(path);
        QList<QStringList> table;
        table.reserve(eco.rows().size());
        for (const EcoFile::Row& row : eco.rows()) {
            QStringList values;
            values.reserve(columns.size());
            for (const QString& column : columns)
                values.append(row[column]);
            table.append(values);
        }
        if (table.size() != Rows || table.last().last().isEmpty())
            state.SkipWithError("rows lost");
        KovBench::keep(table);
    }
}

// Reading the file, decoding it and splitting it into lines and every line into its fields, each
// field its own text: the least any reader of the table must do. (The file has no separator
// inside quotes, so a plain split finds the same fields.)
void baseline(benchmark::State& state)
{
    const QString& path = orthographyFile();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(file.readAll());
        QList<QStringList> table;
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList fields;
            for (const QStringView field : line.split(QLatin1Char(';')))
                fields.append(field.toString());
            table.append(fields);
        }
        if (table.size() != Rows + 6)
            state.SkipWithError("lines lost");
        KovBench::keep(table);
    }
}

const bool registered = [] {
    KovBench::registerPair("ecofile_50000_rows", 1.5, ours, baseline);
    KovBench::registerPair("ecofile_50000_rows_every_value", 1.5, oursEveryValue, baseline);
    return true;
}();

} // namespace
