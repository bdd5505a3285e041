/*
 * Checks how SentenceTokenizer::split cuts a text into pieces for a given language. The first
 * table covers where a sentence ends and when short pieces are joined to a neighbour. The second
 * covers control tags, which are repeated in front of later pieces so that they stay in effect.
 * The remaining slots check that a single piece passes without warnings and that parallel calls
 * agree with a single-threaded result.
 */
#include "core/sentencetokenizer.h"
#include "logcapture.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestSentenceTokenizer : public QObject
{
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");

        const int en = Language_en_US;
        // Long enough to stand alone. This one has 43 characters and the second 35, which decides
        // the joining row below.
        const QString first = QStringLiteral("This is the first long sentence here today.");
        const QString second = QStringLiteral("This is another long sentence here.");

        QTest::newRow("empty") << en << QString() << QStringList();
        QTest::newRow("whitespace only") << en << QStringLiteral(" \n\t ") << QStringList();
        QTest::newRow("no terminator") << en << QStringLiteral("  hello there world  ")
                                       << QStringList{"hello there world"};
        QTest::newRow("single short piece") << en << QStringLiteral("Hi.") << QStringList{"Hi."};
        // The full stop in 2.5 has no space after it and does not end a sentence.
        QTest::newRow("decimal number")
            << en
            << QStringLiteral("The value is 2.5 percent higher than it was. Tomorrow we will see "
                              "what the market does.")
            << QStringList{"The value is 2.5 percent higher than it was.",
                           "Tomorrow we will see what the market does."};
        // A full stop right after a digit does not end a sentence, even with a space and a capital
        // following, since it may be an ordinal or a date.
        QTest::newRow("number before full stop")
            << en << QStringLiteral("We will meet on the 3. Then we go to the big city hall now.")
            << QStringList{"We will meet on the 3. Then we go to the big city hall now."};
        // A lower-case letter after the full stop means that the sentence goes on.
        QTest::newRow("lower-case start")
            << en
            << QStringLiteral("This is the first long sentence of it. and this one starts in lower "
                              "case.")
            << QStringList{"This is the first long sentence of it. and this one starts in lower "
                           "case."};
        QTest::newRow("two long sentences")
            << en << first + QLatin1Char(' ') + second << QStringList{first, second};
        // A short sentence joins the shorter of its neighbours: the next has 35 characters against
        // 43, so "Go now!" moves forward.
        QTest::newRow("short between, next shorter")
            << en << first + QStringLiteral(" Go now! ") + second
            << QStringList{first, QStringLiteral("Go now! ") + second};
        // Both neighbours have 30 characters, and a tie goes to the previous one.
        QTest::newRow("short between, equal lengths")
            << en
            << QStringLiteral("Aaaa bbbb cccc dddd eeee ffff. Go now! Gggg hhhh iiii jjjj kkkk "
                              "llll.")
            << QStringList{"Aaaa bbbb cccc dddd eeee ffff. Go now!",
                           "Gggg hhhh iiii jjjj kkkk llll."};
        // At either end of the text there is one neighbour, so its length does not matter.
        QTest::newRow("short at end") << en << first + QStringLiteral(" Go now!")
                                      << QStringList{first + QStringLiteral(" Go now!")};
        QTest::newRow("short at start") << en << QStringLiteral("Go now! ") + first
                                        << QStringList{QStringLiteral("Go now! ") + first};
        // A run of terminators ends one sentence and stays with it, leaving no stray "!" as a
        // piece.
        QTest::newRow("terminator run")
            << en << QStringLiteral("Is this the first long question now?! Yes this is the answer here.")
            << QStringList{"Is this the first long question now?!",
                           "Yes this is the answer here."};
        // In "\!" the exclamation mark opens a control tag. Korean is used because it keeps short
        // pieces apart, so joining could not hide a wrong split.
        QTest::newRow("backslash exclamation never ends")
            << int(Language_ko_KR) << QStringLiteral("Hello there \\! friend of mine.")
            << QStringList{"Hello there \\! friend of mine."};

        // The ASCII full stop in the middle has no space after it and must not split, whereas the
        // ideographic one at the end needs no space to do so.
        const QString chineseA = QStringLiteral("这是第一个很长的句子内容.还有更多的内容在这里。");
        const QString chineseB = QStringLiteral("这是第二个很长的句子内容呢。");
        // Both sentences are too short to stand alone. They are joined as they were written, with
        // no space put between them.
        QTest::newRow("chinese short joined without space")
            << int(Language_cmn_CN) << QStringLiteral("你好。谢谢。")
            << QStringList{QStringLiteral("你好。谢谢。")};
        QTest::newRow("chinese ascii full stop")
            << int(Language_cmn_CN) << chineseA + chineseB << QStringList{chineseA, chineseB};
        QTest::newRow("cantonese like chinese")
            << int(Language_yue_HK) << chineseA + chineseB << QStringList{chineseA, chineseB};
        const QString japaneseA = QStringLiteral("これは最初の長い文章ですね．");
        const QString japaneseB = QStringLiteral("これは二番目の長い文章です。");
        // The fullwidth full stop U+FF0E ends a sentence in Japanese. The next row gives the same
        // text as Chinese, where it does not.
        QTest::newRow("japanese fullwidth full stop")
            << int(Language_ja_JP) << japaneseA + japaneseB << QStringList{japaneseA, japaneseB};
        QTest::newRow("chinese no fullwidth full stop")
            << int(Language_cmn_TW) << japaneseA + japaneseB
            << QStringList{japaneseA + japaneseB};
        // The ASCII question mark is followed by lower case and does not split, while the Arabic
        // one, U+061F, does.
        QTest::newRow("arabic question marks")
            << int(Language_ar_AE)
            << QStringLiteral("Is this the first one? yes it is so\u061F And this is the second "
                              "part\u061F")
            << QStringList{QStringLiteral("Is this the first one? yes it is so\u061F"),
                           QStringLiteral("And this is the second part\u061F")};
        // The same text runs through three languages: Korean keeps the two-word sentences apart,
        // while English and a language without rules of its own join them.
        QTest::newRow("korean ignores word count")
            << int(Language_ko_KR) << QStringLiteral("Short one. Another one!")
            << QStringList{"Short one.", "Another one!"};
        QTest::newRow("default counts words")
            << en << QStringLiteral("Short one. Another one!")
            << QStringList{"Short one. Another one!"};
        QTest::newRow("unlisted language uses default")
            << int(Language_None) << QStringLiteral("Short one. Another one!")
            << QStringList{"Short one. Another one!"};
    }

    void split()
    {
        QFETCH(int, language);
        QFETCH(QString, text);
        QTEST(SentenceTokenizer::split(text, Language(language)), "pieces");
    }

    void carryTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");

        // Six words are enough for a sentence to stand alone, so the rows below show the effect of
        // tags and not of joining.
        const QString first = QStringLiteral("One two three four five six.");
        const QString second = QStringLiteral("Seven eight nine ten eleven twelve.");

        QTest::newRow("carried")
            << QStringLiteral("\\!\\vol=80\\ ") + first + QLatin1Char(' ') + second
            << QStringList{QStringLiteral("\\!\\vol=80\\ ") + first,
                           QStringLiteral("\\!\\vol=80\\ ") + second};
        // The reset tag cancels the volume before the first piece ends, so nothing is carried
        // over.
        QTest::newRow("reset after tag")
            << QStringLiteral("\\!\\vol=80\\ One two three four \\!\\rst\\ five six. ") + second
            << QStringList{QStringLiteral("\\!\\vol=80\\ One two three four \\!\\rst\\ five six."),
                           second};
        // Tags set after the reset are carried, those before it are not: the rate reaches the
        // second piece, the volume does not.
        QTest::newRow("only tags after the reset")
            << QStringLiteral("\\!\\vol=80\\ \\!\\rst\\ \\!\\rate=90\\ ") + first +
                   QLatin1Char(' ') + second
            << QStringList{QStringLiteral("\\!\\vol=80\\ \\!\\rst\\ \\!\\rate=90\\ ") + first,
                           QStringLiteral("\\!\\rate=90\\ ") + second};
        // Carried tags follow a fixed ranking, not the order of the text: domain, rate, lang, then
        // foo. The first piece keeps its own order.
        QTest::newRow("ordered by rank")
            << QStringLiteral("\\!\\rate=90\\ \\!\\lang=deu\\ \\!\\foo=1\\ \\!\\domain=x\\ ") +
                   first + QLatin1Char(' ') + second
            << QStringList{
                   QStringLiteral("\\!\\rate=90\\ \\!\\lang=deu\\ \\!\\foo=1\\ \\!\\domain=x\\ ") +
                       first,
                   QStringLiteral("\\!\\domain=x\\ \\!\\rate=90\\ \\!\\lang=deu\\ \\!\\foo=1\\ ") +
                       second};
        // The second piece still opens with 80, the value in effect where it starts. Its own tag
        // then changes that to 50, which replaces 80 for the third piece.
        QTest::newRow("later tag of same rank wins, kept on")
            << QStringLiteral("\\!\\vol=80\\ ") + first +
                   QStringLiteral(" Seven eight nine \\!\\vol=50\\ ten eleven. ") + second
            << QStringList{QStringLiteral("\\!\\vol=80\\ ") + first,
                           QStringLiteral("\\!\\vol=80\\ Seven eight nine \\!\\vol=50\\ ten eleven."),
                           QStringLiteral("\\!\\vol=50\\ ") + second};
        // A text without any words still gives a piece, trimmed of its trailing space.
        QTest::newRow("only a tag") << QStringLiteral("\\!\\vol=80\\ ")
                                    << QStringList{QStringLiteral("\\!\\vol=80\\")};
    }

    void carryTags()
    {
        QFETCH(QString, text);
        QTEST(SentenceTokenizer::split(text, Language_de_DE), "pieces");
    }

    // The tag step leaves a single piece as it is: it has no piece before it to carry tags from.
    void tagStepLeavesASinglePiece()
    {
        // Has to exist before the calls below, so that their messages are counted.
        LogCapture log;
        QCOMPARE(SentenceTokenizer::split(QStringLiteral("Hi."), Language_de_DE), QStringList{QStringLiteral("Hi.")});
        QCOMPARE(SentenceTokenizer::split(QStringLiteral("\\!\\vol=80\\ Hi."), Language_de_DE),
                 QStringList{QStringLiteral("\\!\\vol=80\\ Hi.")});
        QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    }

    void concurrentCalls()
    {
        // Mixes a carried tag, a short sentence, a lower-case start and a digit before a full
        // stop, so that the threads run through several rules at once.
        const QString text = QStringLiteral(
            "\\!\\vol=80\\ One two three four five six. Go now! Seven eight nine ten eleven "
            "twelve. and more words follow here at 3. Then the end is near for this text.");
        // Worked out before any thread starts, then merely read by them.
        const QStringList expected = SentenceTokenizer::split(text, Language_en_GB);
        // Mismatches are counted and checked after the join, because a failing QCOMPARE inside a
        // thread would return from the lambda alone and not from the test.
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Capturing by reference works because the threads are joined before these locals go
            // out of scope.
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    if (SentenceTokenizer::split(text, Language_en_GB) != expected)
                        ++mismatches;
                }
            });
        }
        // Needed before the count is read, and before the vector is destroyed: destroying a
        // joinable std::thread ends the program.
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSentenceTokenizer)
#include "tst_sentencetokenizer.moc"
