#include "core/platformpath.h"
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
        QTest::newRow("unset") << QByteArray() << "/dev/shmem" << "/dev/shmem";
        QTest::newRow("set") << QByteArray("/tmp/kov") << "/mnt/share/speech/checksum.json"
                             << "/tmp/kov/mnt/share/speech/checksum.json";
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

    void tempRootSetsAndRestores()
    {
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
