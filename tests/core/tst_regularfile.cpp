/*
 * Puts different things at a path and checks what readRegularFile makes of them with a limit of 64
 * bytes. The data rows name a kind of thing, and read() creates it in a temporary folder or takes
 * the kind itself as the path. It then compares the status, and either the content or part of the
 * reason.
 */
#include "core/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Kov::RegularFileStatus;

// Reading files named by outside input: regular files within the limit only, nothing that blocks
// or never ends, never more than one byte past the limit.
class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("kind");  // what stands at the path
        QTest::addColumn<int>("size");      // of a regular file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // part of the reason given

        // Must agree with the 64 passed in read() and with the number in the expected messages.
        const int limit = 64;
        QTest::newRow("empty") << "file" << 0 << int(RegularFileStatus::Read) << QString();
        QTest::newRow("at the limit") << "file" << limit << int(RegularFileStatus::Read) << QString();
        QTest::newRow("one byte over") << "file" << limit + 1 << int(RegularFileStatus::TooLarge)
                                       << "it is larger than 64 bytes";
        // Told by its size alone, also where offsets are 32-bit (a sparse file: no disk used).
        QTest::newRow("3 GB") << "sparse 3 GB" << 0 << int(RegularFileStatus::TooLarge)
                              << "it is larger than 64 bytes";
        QTest::newRow("missing") << "missing" << 0 << int(RegularFileStatus::Missing) << "No such file";
        // The path runs through a regular file, which the system reports differently from a
        // missing name, yet the status is the same. The empty error text matches any reason.
        QTest::newRow("below a file") << "below a file" << 0 << int(RegularFileStatus::Missing) << QString();
        QTest::newRow("folder") << "folder" << 0 << int(RegularFileStatus::Folder) << "it is a folder";
        // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang
        // the test.
        QTest::newRow("named pipe") << "fifo" << 0 << int(RegularFileStatus::NotRegular)
                                    << "it is not a regular file";
        QTest::newRow("endless device") << "/dev/zero" << 0 << int(RegularFileStatus::NotRegular)
                                        << "it is not a regular file";
    }

    void read()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, status);
        QFETCH(QString, error);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // For the kind "missing" no branch below applies, so nothing exists at this path.
        QString path = dir.filePath(QStringLiteral("input"));
        QByteArray written;
        if (kind == QLatin1String("file")) {
            for (int i = 0; i < size; ++i)
                written.append(char('a' + i % 26));
            // The file is closed, and its buffer written out, at the end of this block, before the
            // read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(written), qint64(size));
        } else if (kind == QLatin1String("sparse 3 GB")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The cast must come before the shift: 3 << 30 is 3221225472, beyond a signed 32-bit
            // int, whose maximum is 2147483647.
            QVERIFY(file.resize(qint64(3) << 30));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("below a file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            path += QStringLiteral("/input");
        } else if (kind.startsWith(QLatin1Char('/'))) {
            path = kind;
        }

        // Starts with content so that an empty file must replace it and a failure must clear it.
        QByteArray content("left over");
        QString why;
        QCOMPARE(int(Kov::readRegularFile(path, 64, &content, &why)), status);
        if (status == int(RegularFileStatus::Read)) {
            QCOMPARE(content, written);
        } else {
            QVERIFY(content.isEmpty());
            QVERIFY2(why.contains(error), qPrintable(why));
        }
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
