/*
 * Checks how fixed absolute paths are moved below a root folder named by an environment variable,
 * and how the parent folder of a file to be written is made there. The two table-driven tests run
 * once for each row that their _data slot adds. The root is state of the whole process: resolve()
 * sets the variable by hand for its row, while the other tests leave that to a TempPlatformRoot,
 * which must still be alive whenever a path is looked up.
 */
#include "core/platformpath.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

class TestPlatformPath : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A default QByteArray is null, which resolve() turns into an unset variable rather than
        // an empty one.
        QTest::newRow("unset") << QByteArray() << "/dev/shmem" << "/dev/shmem";
        QTest::newRow("set") << QByteArray("/tmp/kov") << "/mnt/share/speech/checksum.json"
                             << "/tmp/kov/mnt/share/speech/checksum.json";
        // Root and path meet in a single slash: the one ending "/tmp/kov/" is not doubled, and a
        // root of "/" below gives back the path unchanged.
        QTest::newRow("trailing slash") << QByteArray("/tmp/kov/") << "/dev/shmem/a.eco" << "/tmp/kov/dev/shmem/a.eco";
        QTest::newRow("relative path untouched") << QByteArray("/tmp/kov") << "data/x" << "data/x";
        QTest::newRow("root is /") << QByteArray("/") << "/opt/speech/data" << "/opt/speech/data";
    }

    void resolve()
    {
        QFETCH(QByteArray, root);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QByteArray previous = qgetenv(Kov::PlatformRootVariable);
        if (root.isNull())
            qunsetenv(Kov::PlatformRootVariable);
        else
            qputenv(Kov::PlatformRootVariable, root);
        QCOMPARE(Kov::platformPath(path), expected);
        qputenv(Kov::PlatformRootVariable, previous);
    }

    // A writer below the platform root makes the folder it writes into; an existing folder is left
    // as it is, and a folder that cannot be made is named in a warning that says what is in the way.
    void makeFolder_data()
    {
        QTest::addColumn<QString>("blocker"); // something put at this fixed path first; empty for none
        QTest::addColumn<QString>("linkTo");  // the blocker is a link to this fixed path; empty: a file
        QTest::addColumn<QString>("folder");  // fixed path of the folder asked for
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("reason");  // in the warning, behind the blocker's resolved path
        QTest::newRow("missing, nested") << QString() << QString() << "/mnt/share/speech" << true << QString();
        QTest::newRow("existing") << QString() << QString() << "/" << true << QString();
        QTest::newRow("file in the way") << "/dev" << QString() << "/dev/shmem" << false << " is not a folder";
        QTest::newRow("file is the folder")
            << "/dev/shmem" << QString() << "/dev/shmem" << false << " is not a folder";
        // The temporary root has no name yet when the rows are built, so <root> holds its place
        // until makeFolder() replaces it.
        QTest::newRow("link to nothing in the way")
            << "/mnt" << "/gone" << "/mnt/share/speech" << false << " is a link to <root>/gone, which does not exist";
        QTest::newRow("link to nothing is the folder")
            << "/dev/shmem" << "/gone" << "/dev/shmem" << false << " is a link to <root>/gone, which does not exist";
        QTest::newRow("link to a folder") << "/mnt" << "/elsewhere" << "/mnt/share" << true << QString();
        // What the system says when no path part is in the way.
        QTest::newRow("name too long") << QString() << QString() << "/mnt/" + QString(300, 'n') + "/speech" << false
                                       << "/mnt/" + QString(300, 'n') + ": File name too long";
    }

    void makeFolder()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, linkTo);
        QFETCH(QString, folder);
        QFETCH(bool, made);
        QFETCH(QString, reason);
        // The default root already has a /dev/shmem folder, as tempRootSetsAndRestores() relies
        // on; the rows need that path free for a blocker.
        TempPlatformRoot root(TempPlatformRoot::Empty);
        if (!linkTo.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(root.path(blocker)).path()));
            // Only /elsewhere gets a real folder behind the link. /gone stays missing, which makes
            // that link a dangling one.
            if (linkTo == "/elsewhere")
                QVERIFY(QDir().mkpath(root.path(linkTo)));
            QVERIFY(QFile::link(root.path(linkTo), root.path(blocker)));
        } else if (!blocker.isEmpty()) {
            root.writeFile(blocker, "a file");
        }
        reason.replace("<root>", root.root());
        // Adding an entry to a folder changes its modification time, so an equal time afterwards
        // shows that nothing was created in the root for the "/" row.
        const QDateTime before = QFileInfo(root.root()).lastModified();
        LogCapture log;
        // makeFolderFor() takes the path of a file and makes the folder around it, hence the file
        // name added here; the file itself is not needed.
        QCOMPARE(Kov::makeFolderFor(Kov::platformPath(folder + "/file.json")), made);
        QCOMPARE(QFileInfo(Kov::platformPath(folder)).isDir(), made);
        if (made) {
            QVERIFY(log.messages().isEmpty());
            if (folder == "/")
                QCOMPARE(QFileInfo(root.root()).lastModified(), before);
            return;
        }
        const QStringList warnings = log.messages(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains("Cannot create the folder \"" + Kov::platformPath(folder) + "\""),
                 qPrintable(warnings.first()));
        // Without a blocker the reason already starts with the fixed path, as in "/mnt/nnn...:
        // File name too long", so only the root goes in front.
        const QString expected = blocker.isEmpty() ? root.root() + reason : root.path(blocker) + reason;
        QVERIFY2(warnings.first().contains(expected), qPrintable(warnings.first() + "\nexpected: " + expected));
    }

    void tempRootSetsAndRestores()
    {
        // Starts from an unset variable, so that the end of the inner scope has to remove it again
        // and not merely empty it.
        qunsetenv(Kov::PlatformRootVariable);
        {
            TempPlatformRoot root;
            QVERIFY(root.isValid());
            QCOMPARE(Kov::platformPath("/dev/shmem/x"), root.root() + "/dev/shmem/x");
            QVERIFY(QFileInfo(Kov::platformPath("/dev/shmem")).isDir());
        }
        QVERIFY(!qEnvironmentVariableIsSet(Kov::PlatformRootVariable));
        QCOMPARE(Kov::platformPath("/dev/shmem/x"), QStringLiteral("/dev/shmem/x"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformPath)
#include "tst_platformpath.moc"
