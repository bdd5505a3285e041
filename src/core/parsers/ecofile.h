#pragma once

/// \file
/// \brief Reader of ECO table files.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

/// Reader of ECO table files: "#" header lines name the version, encoding, separator and columns;
/// every other line is one row of separated fields. The text is read as UTF-8, or as UTF-16 or
/// UTF-32 when the file begins with that encoding's byte order mark; carriage returns are dropped
/// wherever they stand, so LF and CRLF line ends read alike.
///
/// EcoFile, Header and Row are value classes, copyable, whose members are their layout (as a
/// QPoint's are): a table holds tens of thousands of rows, and a private object per row would add a
/// heap block to each. Their layout changes only with the libraries' soname.
/// Owned by its caller; one reader is used from one thread at a time.
/// \ingroup kov_core
class KOVCORE_EXPORT EcoFile
{
public:
    /// What the "#" header lines of the files read so far named.
    class KOVCORE_EXPORT Header
    {
    public:
        /// No version, encoding or columns; separator ';'.
        Header();

        /// The version named by the header, or empty.
        const QString& version() const { return m_version; }
        /// The encoding named by the header, or empty.
        const QString& encoding() const { return m_encoding; }
        /// The field separator.
        char separator() const { return m_separator; }
        /// The column names, in order.
        const QStringList& columns() const { return m_columns; }

    private:
        friend class EcoFile;

        QString m_version;
        QString m_encoding;
        char m_separator;
        QStringList m_columns;
    };

    /// One data line: its fields keyed by column name. A row shares the text of the lines around
    /// it with the other rows read from them and keeps it while it or a copy lives; a copy costs
    /// no more than a few shared references.
    class KOVCORE_EXPORT Row
    {
    public:
        /// An empty row numbered 0.
        Row();

        /// Number of the row among the rows kept, from 1.
        quint16 entryId() const { return m_entryId; }
        /// Number of fields held.
        int length() const;
        /// The fields keyed by column name. The map is built on the first call and kept in the
        /// row, so every call returns the same map and loops may call values() for both ends;
        /// later changes through operator[] show in it. As it builds the map on first use, one
        /// row is not read from two threads at once. operator[] is the cheaper way to one field.
        const QMap<QString, QString>& values() const;

        /// The row's value for the column, to change; inserts an empty value when the row has
        /// none for the column.
        QString& operator[](const QString& column);
        /// The row's value for the column, or an empty string.
        QString operator[](const QString& column) const;

    private:
        friend class EcoFile;
        class Columns;
        class Text;

        // The values the row read are not copied out until asked for as a whole: they stay in the
        // text of the lines they were read from, shared with the other rows read from it, which
        // also holds their bounds, from m_first on in the order of the column names. The names are
        // the table's, shared too. A value that operator[] may change, and a column it inserts,
        // are kept apart; values() moves every value there and lets go of the shared text.
        mutable std::shared_ptr<const Columns> m_columns;
        mutable std::shared_ptr<const Text> m_text;
        mutable QMap<QString, QString> m_own;
        int m_first;
        quint16 m_entryId;
    };

    /// An empty table.
    EcoFile();

    /// The largest file read: a file is read whole.
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

    /// Reads the file and adds its header lines and rows to this table. False only when the file
    /// cannot be read: missing, unreadable, no regular file (a folder, pipe or device) or larger
    /// than MaxFileSize bytes; the reason is logged and the table is unchanged.
    bool parse(const QString& path);

    /// The header read so far.
    const Header& header() const { return m_header; }
    /// The rows read so far, in file order.
    const QList<Row>& rows() const { return m_rows; }

private:
    void parseHeaderLine(const QString& line);
    void parseDataLine(QStringView line);

    Header m_header;
    QList<Row> m_rows;
    // The columns of the rows read since the header's columns last changed; made on the next row.
    std::shared_ptr<const Row::Columns> m_rowColumns;
    // The text being read, while parse() runs.
    std::shared_ptr<Row::Text> m_reading;
};
