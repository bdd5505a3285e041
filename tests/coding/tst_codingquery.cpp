#include "codingtestsupport.h"
#include "coding/codingquery.h"
#include "coding/quisppageget.h"
#include "coding/quisppagegetsh.h"
#include "pagebuilder.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TestCodingQuery : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SharedPageWriter> m_writer;

    void publish(const QByteArray& page)
    {
        if (!m_writer)
            m_writer.reset(new SharedPageWriter);
        QVERIFY(m_writer->isValid());
        m_writer->publish(page);
    }

    // A page whose flag 6 (block 1, byte 0, mask 0x0F) is `audioByte` and flag 0 is 5.
    static QByteArray audioPage(uint8_t audioByte)
    {
        QByteArray audio = PageBuilder::defaultPayload(1);
        audio[0] = char(audioByte);
        QByteArray hmi = PageBuilder::defaultPayload(7);
        hmi[133] = char(0x14);
        return PageBuilder().block(1, 0x0613, audio).block(7, 0x0613, hmi).build();
    }

    static uint32_t flag(uint32_t index)
    {
        uint32_t v = 0xEEEE;
        return get_coding(index, &v) == 1 ? v : 0xEEEE;
    }

private slots:
    void init()
    {
        m_writer.reset();
        cleanQuispNames();
        QuispShAcc_resetAttachStatus();
    }

    void cleanupTestCase()
    {
        m_writer.reset();
        cleanQuispNames();
    }

    void flagTable_data()
    {
        QTest::addColumn<uint32_t>("index");
        QTest::addColumn<uint32_t>("id");
        const uint32_t ids[] = {0x438429E0u, 0x44804878u, 0x4080A8C0u, 0x43830880u,
                                0x43803008u, 0x4081B980u, 0x40800078u, 0x448137F0u};
        for (uint32_t i = 0; i < 8; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i << ids[i];
        QTest::newRow("8") << 8u << 0u;
        QTest::newRow("negative") << uint32_t(-1) << 0u;
    }

    void flagTable()
    {
        QFETCH(uint32_t, index);
        QFETCH(uint32_t, id);
        QCOMPARE(flagToId(index), id);
    }

    void noPageNoAnswer()
    {
        uint32_t v = 77;
        char vin[17] = {};
        QCOMPARE(get_jexwuz_coding(7, &v), 0);
        QCOMPARE(get_coding(7, &v), 0);
        QCOMPARE(v, 77u);
        QCOMPARE(get_long_vin(vin), 0);
    }

    void flagsFromPageAndDefaults()
    {
        QByteArray audio = PageBuilder::defaultPayload(1);
        audio[0] = char(0xA5);
        QByteArray hmi = PageBuilder::defaultPayload(7);
        hmi[133] = char(0x14); // mask 0x3C: 5
        hmi[97] = char(0x10);  // mask 0x10: 1
        hmi[6] = char(0x01);   // mask 0x01: 1
        // Block 7 of another layout generation is read at the same places all the same.
        publish(PageBuilder().block(1, 0x0613, audio).block(7, 0x0401, hmi).build());

        const QVector<QPair<uint32_t, uint32_t>> expected{
            {0, 5}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {6, 5}, {7, 2}};
        for (const auto& e : expected) {
            uint32_t v = 0xEEEE, w = 0xEEEE;
            QCOMPARE(get_jexwuz_coding(e.first, &v), 1);
            QCOMPARE(v, e.second);
            QCOMPARE(get_coding(e.first, &w), 1);
            QCOMPARE(w, v);
        }
        uint32_t v = 0xEEEE;
        QCOMPARE(get_jexwuz_coding(8, &v), 0);
        QCOMPARE(get_coding(9, &v), 0);
        QCOMPARE(v, 0xEEEEu);
        QCOMPARE(get_jexwuz_coding(0, nullptr), 0);
    }

    // Answers follow every page the writer publishes, also when a block comes or goes, and a page
    // that was not counted as a change is not taken in.
    void flagsFollowThePage()
    {
        QByteArray audio = PageBuilder::defaultPayload(1);
        audio[0] = char(0x03);
        publish(PageBuilder().block(1, 0x0613, audio).build());
        uint32_t v = 0;
        QCOMPARE(get_coding(6, &v), 1);
        QCOMPARE(v, 3u);
        QCOMPARE(get_coding(7, &v), 1);
        QCOMPARE(v, 2u); // block 9 absent: the default

        QByteArray settings = PageBuilder::defaultPayload(9);
        settings[38] = char(0x08);
        audio[0] = char(0x0C);
        publish(PageBuilder().block(1, 0x0613, audio).block(9, 0x0613, settings).build());
        QCOMPARE(get_coding(6, &v), 1);
        QCOMPARE(v, 12u);
        QCOMPARE(get_coding(7, &v), 1);
        QCOMPARE(v, 4u);

        audio[0] = char(0x01);
        m_writer->publish(PageBuilder().block(1, 0x0613, audio).build(), false);
        QCOMPARE(get_coding(6, &v), 1);
        QCOMPARE(v, 12u);
        QuispShAcc_resetAttachStatus(); // the next attach copies the page whatever the counter
        QCOMPARE(get_coding(6, &v), 1);
        QCOMPARE(v, 1u);
        QCOMPARE(get_coding(7, &v), 1);
        QCOMPARE(v, 2u);

        publish(QByteArray(8192, '\0')); // not a page: no answers at all
        QCOMPARE(get_coding(6, &v), 0);
    }

    // Threads asking while the writer changes the page get the page of some moment of their call:
    // never one published before a change they already knew of, never anything else. One of them
    // keeps making the client map everything again meanwhile.
    void threadsFollowEveryChange()
    {
        publish(audioPage(0));
        QCOMPARE(flag(6), 0u);
        constexpr int Changes = 300;
        std::atomic<int> published{0};
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::atomic<int> stale{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int calls = 0; !done.load() || calls < 2000; ++calls) {
                    if (t == 3 && calls % 64 == 0)
                        QuispShAcc_resetAttachStatus();
                    const int before = published.load();
                    const uint32_t six = flag(6);
                    const int after = published.load();
                    if (flag(0) != 5u)
                        ++wrong;
                    // The change after `after` may already be in.
                    bool seen = false;
                    for (int k = before; k <= after + 1 && k <= Changes && !seen; ++k)
                        seen = six == uint32_t(k % 16);
                    if (!seen && after - before < 14)
                        ++(six == 0xEEEE || six > 15 ? wrong : stale);
                }
            });
        }
        for (int k = 1; k <= Changes; ++k) {
            m_writer->publish(audioPage(uint8_t(k % 16)));
            published.store(k);
            if (flag(6) != uint32_t(k % 16))
                ++stale;
        }
        done = true;
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(stale.load(), 0);
    }

    // A writer that starts again with a new access object is followed after a reset, and so are
    // its later changes; a reset while the same object lives keeps following it too.
    void followsAWriterThatStartsAgain()
    {
        publish(audioPage(3));
        QCOMPARE(flag(6), 3u);
        m_writer.reset();
        cleanQuispNames();
        publish(audioPage(4)); // counter 1 again, on a new object
        QCOMPARE(flag(6), 3u);
        QuispShAcc_resetAttachStatus();
        QCOMPARE(flag(6), 4u);
        publish(audioPage(5));
        QCOMPARE(flag(6), 5u);
        QuispShAcc_resetAttachStatus();
        QCOMPARE(flag(6), 5u);
        publish(audioPage(6));
        QCOMPARE(flag(6), 6u);
        QCOMPARE(flag(0), 5u);
    }

    // The flags are read from the page reader's current page, also when that was set by hand.
    void answersFromTheReadersCurrentPage()
    {
        publish(audioPage(3));
        QCOMPARE(flag(6), 3u);
        const QByteArray other = audioPage(9);
        QCOMPARE(QuispPageGet_init(other.constData()), 0);
        QCOMPARE(flag(6), 9u);
        publish(audioPage(7));
        QCOMPARE(flag(6), 7u);
    }

    void vehicleIdentificationNumber_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("copied");
        const QByteArray vin("WVWZZZ1KZAW000001");
        QTest::newRow("17 bytes") << vin << 1 << vin;
        QTest::newRow("16 bytes") << vin.left(16) << 0 << vin.left(16) + '#';
        QTest::newRow("18 bytes") << vin + 'X' << 0 << QByteArray(17, '#');
        QTest::newRow("missing") << QByteArray() << 0 << QByteArray(17, '#');
    }

    void vehicleIdentificationNumber()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, answer);
        QFETCH(QByteArray, copied);
        PageBuilder page;
        page.defaultBlock(62);
        if (!stored.isNull())
            page.key(0xF0001002u, stored);
        publish(page.build());
        QByteArray dst(17, '#');
        QCOMPARE(get_long_vin(dst.data()), answer);
        QCOMPARE(dst, copied);
    }
};

QTEST_GUILESS_MAIN(TestCodingQuery)
#include "tst_codingquery.moc"
