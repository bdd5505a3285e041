#pragma once

#include "core/kovcore_export.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reader of ECO table files: "#" header lines name the version, encoding, separator and columns;
// every other line is one row of separated fields. Lines are read as UTF-8.
// Owned by its caller; one reader is used from one thread at a time.
class KOVCORE_EXPORT EcoFile
{
public:
    class KOVCORE_EXPORT Header
    {
    public:
        Header();

        const QString& version() const { return m_version; }
        const QString& encoding() const { return m_encoding; }
        char separator() const { return m_separator; }
        const QStringList& columns() const { return m_columns; }

    private:
        friend class EcoFile;

        QString m_version;
        QString m_encoding;
        char m_separator;
        QStringList m_columns;
    };

    class KOVCORE_EXPORT Row
    {
    public:
        Row();

        // Number of the row among the rows kept, from 1.
        quint16 entryId() const { return m_entryId; }
        int length() const { return m_values.size(); }
        const QMap<QString, QString>& values() const { return m_values; }

        // Inserts an empty value when the row has none for the column.
        QString& operator[](const QString& column) { return m_values[column]; }
        QString operator[](const QString& column) const { return m_values.value(column); }

    private:
        friend class EcoFile;

        QMap<QString, QString> m_values;
        quint16 m_entryId;
    };

    EcoFile();

    // The largest file read: a file is read and decoded whole.
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

    // Reads the file and adds its header lines and rows to this table. False only when the file
    // cannot be read: missing, unreadable, no regular file (a folder, pipe or device) or larger
    // than MaxFileSize bytes; the reason is logged and the table is unchanged.
    bool parse(const QString& path);

    const Header& header() const { return m_header; }
    const QList<Row>& rows() const { return m_rows; }

private:
    void parseHeaderLine(const QString& line);
    void parseDataLine(QStringView line);

    Header m_header;
    QList<Row> m_rows;
};
