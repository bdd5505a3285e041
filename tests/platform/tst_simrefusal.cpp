// The simulated speech server's real mode on sentences that hold a command's words but do not ask
// for it ("do not call Anna Berg", "why did you call ...", "remind me to ...", another function of
// the car): never acted on, while the same commands said politely still are, and a contact's phone
// type said in the possessive ("call Johanna Lind's mobile") reaches the right contact and type. Decoded straight
// through the grammar and the decision over the demo host's sample data, beside the longer
// recognition suite.
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "spokenaudio.h"

#include <QtTest>

#include <atomic>
#include <memory>

using namespace NuanceSim;
using namespace NuanceSim::Real;

class tst_SimRefusal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heard_data();
    void heard();

private:
    std::unique_ptr<Pronouncer> m_pronouncer;
    std::shared_ptr<const Grammar> m_grammar;
    std::unique_ptr<Decoder> m_decoder;
};

void tst_SimRefusal::initTestCase()
{
    std::string why;
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(("the real mode is not available: " + why).c_str());
    const std::string dir = KOV_SAMPLE_VOCABULARIES;
    Vocabularies vocabularies;
    const std::pair<const char*, const char*> files[] = {{"contacts.eco", ""},
                                                         {"media.eco", ""},
                                                         {"stations.eco", "station"},
                                                         {"cities.eco", "city"},
                                                         {"streets.eco", "street"}};
    for (const auto& file : files)
        QVERIFY2(readEcoVocabulary(dir + "/" + file.first, file.second, &vocabularies, &why), why.c_str());
    m_pronouncer.reset(new Pronouncer(Decoder::dictionaryPath()));
    m_grammar = Grammar::build(Patterns::builtIn(), {105}, vocabularies, *m_pronouncer, &why);
    QVERIFY2(m_grammar, why.c_str());
    m_decoder.reset(new Decoder);
    QVERIFY2(m_decoder->setGrammar(*m_grammar, &why), why.c_str());
}

void tst_SimRefusal::heard_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent"); // what must be acted on; "" for nothing
    QTest::addColumn<QString>("wanted"); // the slots that must come with it, "name=value" by commas
    // Said in the negative: the opening must not be taken for a polite one ("could you call").
    QTest::newRow("do not call") << "en-us" << "do not call Anna Berg" << "" << "";
    QTest::newRow("don't call") << "en-us" << "don't call Hanna Kurz" << "" << "";
    QTest::newRow("why did you call") << "en-us" << "why did you call Johanna Lind" << "" << "";
    QTest::newRow("do not play the radio") << "en-us" << "do not play the radio" << "" << "";
    QTest::newRow("remind me to call") << "en-us+klatt" << "remind me to call Anna Berg" << "" << "";
    QTest::newRow("another function of the car") << "en-us+klatt" << "turn on the wipers" << "" << "";
    // The same commands said politely are heard.
    QTest::newRow("please call") << "en-us" << "please call Anna Berg" << "INTENT_Phone_DialByContact" << "";
    QTest::newRow("could you turn the radio on") << "en-us+klatt" << "could you turn the radio on"
                                                 << "INTENT_Radio_PlayRadio" << "";
    QTest::newRow("an album by its artist") << "en-us" << "play Coastline by The Long Roads"
                                            << "INTENT_Ent_PlayMusicByAlbumSlot" << "";
    // A contact's name in the possessive, then the phone type; and the phone type of a contact.
    const QString dial = QStringLiteral("INTENT_Phone_DialByContact");
    QTest::newRow("Johanna Lind's mobile") << "en-us" << "call Johanna Lind's mobile" << dial
                                           << "RECOG_SLOT_Com_ContactID=3,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile";
    QTest::newRow("Hanna Kurz's home") << "en-us+klatt" << "call Hanna Kurz's home" << dial
                                       << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home";
    QTest::newRow("Anna Berg's office") << "en-us" << "ring Anna Berg's office" << dial
                                        << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work";
    QTest::newRow("Hanna Kurz's mobile") << "en-us" << "call Hanna Kurz's mobile" << dial
                                         << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile";
    QTest::newRow("Anna Berg's home") << "en-us+klatt" << "call Anna Berg's home" << dial
                                      << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home";
    QTest::newRow("Johanna Lind's work") << "en-us+klatt" << "dial Johanna Lind's work number" << dial
                                         << "RECOG_SLOT_Com_ContactID=3,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work";
    QTest::newRow("the mobile of Anna Berg") << "en-us" << "call the mobile of Anna Berg" << dial
                                             << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile";
    QTest::newRow("the office of Johanna Lind") << "en-us+klatt" << "call the office of Johanna Lind" << dial
                                                << "RECOG_SLOT_Com_ContactID=3,RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Work";
}

void tst_SimRefusal::heard()
{
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(QString, wanted);
    SpokenAudio::Voice speaker;
    speaker.name = voice.toStdString();
    std::string error;
    const Pcm pcm = SpokenAudio::speak(text.toStdString(), speaker, 20.0, 1, &error, 300, 300);
    QVERIFY2(!pcm.samples.empty(), error.c_str());
    const std::atomic<bool> cancel{false};
    const DecodeResult decoded = m_decoder->decode(pcm.samples, cancel, true);
    Grammar::Match match;
    const bool acted = m_grammar->match(decoded.words, &match) && acceptCommand(decoded, match);
    const QByteArray heard = QByteArray::fromStdString(decoded.hypothesis);
    if (intent.isEmpty()) {
        QVERIFY2(!acted, "acted on: " + heard);
    } else {
        QVERIFY2(acted, "not acted on: " + heard);
        QCOMPARE(QString::fromStdString(match.intent->name), intent);
        QStringList values;
        for (const auto& slot : match.slotValues)
            values.append(QString::fromStdString(slot.first + "=" + slot.second));
        for (const QString& slot : wanted.split(QLatin1Char(','), Qt::SkipEmptyParts))
            QVERIFY2(values.contains(slot), qPrintable(slot + " missing in " + values.join(QLatin1Char(' '))));
    }
}

QTEST_GUILESS_MAIN(tst_SimRefusal)
#include "tst_simrefusal.moc"
