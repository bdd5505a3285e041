// The writers start no thread that outlives a write: between writes a host's cores are its own.
// A process of its own, so that only threads started here are counted.
#include "speech/nuance/nlu/ecofileparser.h"

#include "tempplatformroot.h"

#include <QtTest>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The threads of this process, or -1 where the system does not list them.
int threadCount()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return -1;
    return tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TestEcoFileParserThreads : public QObject
{
    Q_OBJECT

private slots:
    void noThreadOutlivesWrites_data()
    {
        QTest::addColumn<int>("writers");
        QTest::newRow("host thread") << 1;
        QTest::newRow("five host threads at once") << 5;
    }

    // Long lists, which a writer might share out among threads; a thread started for a write
    // ends with it, or within a second.
    void noThreadOutlivesWrites()
    {
        QFETCH(int, writers);
        const TempPlatformRoot root;
        QVERIFY(root.isValid());
        QList<EcoFileParser::Medium> media;
        QList<EcoFileParser::Contact> contacts;
        for (int i = 0; i < 90000; ++i) {
            EcoFileParser::Medium medium;
            medium.entryId = quint32(i);
            medium.title = "Title " + QByteArray::number(i);
            medium.type = EcoFileParser::Medium::Song;
            media.append(medium);
            contacts.append(EcoFileParser::Contact(uint(i), "First " + QByteArray::number(i), "Last", "", ""));
        }
        const int before = threadCount();
        if (before < 0)
            QSKIP("The system does not list a process's threads");

        const auto write = [&](int n) {
            return !EcoFileParser::writeMediaEcoFile(n, media).isEmpty()
                && !EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Group(n % 6), contacts).isEmpty();
        };
        if (writers == 1) {
            QVERIFY(write(0));
        } else {
            std::vector<char> written(size_t(writers), 0);
            std::vector<std::thread> threads;
            for (int n = 0; n < writers; ++n)
                threads.emplace_back([&, n] { written[size_t(n)] = write(n); });
            for (std::thread& thread : threads)
                thread.join();
            QCOMPARE(std::count(written.cbegin(), written.cend(), 1), std::ptrdiff_t(writers));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= before,
                                  qPrintable(QStringLiteral("%1 threads, %2 before the writes").arg(threadCount()).arg(before)),
                                  1000);
    }
};

QTEST_GUILESS_MAIN(TestEcoFileParserThreads)
#include "tst_ecofileparser_threads.moc"
