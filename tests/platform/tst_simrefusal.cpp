// The simulated speech server's real mode on sentences that hold a command's words but do not ask
// for it ("do not call Anna Berg", "why did you call ...", "remind me to ...", another function of
// the car): never acted on, while the same commands said politely still are, and a contact's phone
// type said in the possessive ("call Johanna Lind's mobile") reaches the right contact and type. Decoded straight
// through the grammar and the decision over the demo host's sample data, beside the longer
// recognition suite.
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "samplegrammar.h"
#include "spokenaudio.h"

#include <QtTest>

#include <atomic>
#include <cctype>
#include <map>
#include <memory>

using namespace NuanceSim;
using namespace NuanceSim::Real;

class tst_SimRefusal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heard_data();
    void heard();
    void heardWithALargeBook_data();
    void heardWithALargeBook();
    void negationsAnywhereAndNamesThatSoundLikeThem_data();
    void negationsAnywhereAndNamesThatSoundLikeThem();
    void destinationWithoutItsList_data();
    void destinationWithoutItsList();

private:
    void checkHeard(const QString& book, const QString& voice, const QString& text, const QString& intent,
                    const QString& wanted, bool asOverTheSampleBook = false);

    std::shared_ptr<const Grammar> grammarWith(const QString& book, std::string* why);

    // The last address book's grammar and decoder: the rows of a book follow one another.
    QString m_book;
    std::shared_ptr<const Grammar> m_bookGrammar;
    std::unique_ptr<Decoder> m_bookDecoder;
    std::map<QString, std::vector<Pcm>> m_said; // two renderings of a sentence, by voice and text
    std::unique_ptr<Pronouncer> m_pronouncer;
    std::shared_ptr<const Grammar> m_grammar;
    std::unique_ptr<Decoder> m_decoder;
};

void tst_SimRefusal::initTestCase()
{
    std::string why;
    if (!Simulator::realEngineAvailable(&why))
        QSKIP(("the real mode is not available: " + why).c_str());
    m_pronouncer.reset(new Pronouncer(Decoder::dictionaryPath()));
    m_grammar = SampleGrammar::build(*m_pronouncer, &why);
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

namespace {

// Names no dictionary has, of syllables: a contact of its own for every number.
std::string madeUpSurname(std::size_t n)
{
    static const char* const syllables[] = {"tor", "mel", "dan", "vik", "sol", "rup", "gen", "fal", "wes", "kon",
                                            "pim", "lot", "zer", "nau", "bex"};
    std::string name;
    do {
        name += syllables[n % 15];
        n /= 15;
    } while (n);
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

Entry contactEntry(const std::string& id, const std::string& first, const std::string& last)
{
    Entry entry;
    entry.id = id;
    entry.ortho = first + " " + last;
    std::string lower = entry.ortho;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    entry.phrases = {lower, lower.substr(0, first.size())};
    return entry;
}

} // namespace

// The sample data with an address book of a phone's size beside its three contacts: "500", "3000"
// and "20000" made-up contacts (the largest with twenty first names and a thousand surnames, so that
// its pronunciations are few), or "copies": Hanna Kurz two thousand times more (a phone's and a
// SIM's copies of a book).
std::shared_ptr<const Grammar> tst_SimRefusal::grammarWith(const QString& book, std::string* why)
{
    if (m_book == book)
        return m_bookGrammar;
    m_book.clear();
    m_bookDecoder.reset();
    m_bookGrammar.reset();
    static const char* const firstNames[] = {"Peter", "Maria", "Thomas", "Sabine", "Michael", "Julia", "Stefan",
                                             "Laura", "Markus", "Katrin", "Jonas", "Lena", "Felix", "Sophie",
                                             "Lukas", "Clara", "David", "Emma", "Simon", "Nina"};
    Vocabularies vocabularies;
    // "no streets": a navigation that has handed over no street list.
    if (!SampleGrammar::readVocabularies(&vocabularies, why, book == QLatin1String("no streets") ? "street" : ""))
        return nullptr;
    std::vector<Entry>& contacts = vocabularies["contact"];
    if (book == QLatin1String("no streets")) {
    } else if (book == QLatin1String("names")) {
        // Names and a station, a street and a city with words that sound like a negation.
        contacts.push_back(contactEntry("11", "Noel", "Never"));
        contacts.push_back(contactEntry("12", "Neva", "Dunn"));
        contacts.push_back(contactEntry("13", "Nora", "Knott"));
        contacts.push_back(contactEntry("14", "Dawn", "Nott"));
        vocabularies["station"].push_back(Entry{"4000000", "No Limit", {"no limit"}, {}});
        vocabularies["street"].push_back(Entry{"S7", "Notting Hill Road", {"notting hill road"}, {}});
        vocabularies["city"].push_back(Entry{"C7", "London", {"london"}, {}});
    } else if (book == QLatin1String("copies")) {
        for (int i = 0; i < 2000; ++i)
            contacts.push_back(contactEntry(std::to_string(5000 + i), "Hanna", "Kurz"));
    } else if (book == QLatin1String("20000")) {
        for (std::size_t i = 0; i < 20000; ++i)
            contacts.push_back(contactEntry(std::to_string(1000 + i), firstNames[i % 20], madeUpSurname(i / 20)));
    } else {
        for (std::size_t i = 0, count = book.toUInt(); i < count; ++i)
            contacts.push_back(contactEntry(std::to_string(1000 + i), firstNames[i % 20], madeUpSurname(i)));
    }
    auto grammar = Grammar::build(Patterns::builtIn(), {SampleGrammar::TopLevel}, vocabularies, *m_pronouncer, why);
    if (!grammar)
        return nullptr;
    std::unique_ptr<Decoder> decoder(new Decoder);
    if (!decoder->setGrammar(*grammar, why))
        return nullptr;
    m_book = book;
    m_bookGrammar = grammar;
    m_bookDecoder = std::move(decoder);
    return grammar;
}

// A command heard over the sample data is heard as well with an address book of a phone's size,
// and what is no command is rejected as it is over the small book: the decision does not follow
// the size of the book.
void tst_SimRefusal::heardWithALargeBook_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent"); // what must be acted on; "" for nothing
    QTest::addColumn<QString>("wanted"); // the slots that must come with it, "name=value" by commas
    const QString dial = QStringLiteral("INTENT_Phone_DialByContact");
    for (const char* book : {"500", "3000", "20000", "copies"}) {
        const auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", book, name) << QString::fromLatin1(book); };
        row("call Hanna Kurz") << "en-us+klatt" << "call Hanna Kurz" << dial
                                      << (qstrcmp(book, "copies") ? "RECOG_SLOT_Com_ContactID=2" : "");
        row("call Anna Berg") << "en-us" << "call Anna Berg" << dial << "RECOG_SLOT_Com_ContactID=1";
        row("navigate to Berlin") << "en-us+klatt" << "navigate to Berlin"
                                  << "INTENT_Nav_SetDestinationByAddress" << "";
        row("turn on the radio") << "en-us" << "turn on the radio" << "INTENT_Radio_PlayRadio" << "";
        row("the wipers") << "en-us+klatt" << "turn on the wipers" << "" << "";
        row("what time is it") << "en-us" << "what time is it now" << "" << "";
        row("a cup of coffee") << "en-us" << "I would like a cup of coffee" << "" << "";
        row("don't call") << "en-us" << "don't call Hanna Kurz" << "" << "";
    }
}

void tst_SimRefusal::heardWithALargeBook()
{
    QFETCH(QString, book);
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(QString, wanted);
    checkHeard(book, voice, text, intent, wanted, true);
}

// A sentence that negates, reports or mentions a command is not acted on wherever the negation is
// (after the speaker's "I", after the name, before a trip), while a name, station or street whose
// words sound like a negation ("Never", "Nott", "No Limit", "Notting Hill") is heard as any other.
void tst_SimRefusal::negationsAnywhereAndNamesThatSoundLikeThem_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent"); // what must be acted on; "" for nothing
    QTest::addColumn<QString>("wanted"); // the slots that must come with it, "name=value" by commas
    const QString names = QStringLiteral("names");
    const QString dial = QStringLiteral("INTENT_Phone_DialByContact");
    const QString toContact = QStringLiteral("INTENT_Nav_SetDestinationByContact");
    for (const char* voice : {"en-us", "en-us+klatt"}) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", voice, name) << names << QString::fromLatin1(voice);
        };
        row("don't call") << "don't call Hanna Kurz" << "" << "";
        row("I wouldn't call") << "I wouldn't call Anna Berg" << "" << "";
        row("never calls me") << "Anna Berg never calls me" << "" << "";
        row("never navigate") << "never navigate to Berlin" << "" << "";
        row("do not tune") << "do not tune to No Limit" << "" << "";
        row("please call Neva Dunn") << "please call Neva Dunn" << dial << "RECOG_SLOT_Com_ContactID=12";
        row("tune to No Limit") << "tune to No Limit" << "INTENT_Radio_SetRadioStationbyName"
                                << "RECOG_SLOT_Ent_StationIndex=4000000";
        row("Notting Hill Road") << "navigate to Notting Hill Road in London" << "INTENT_Nav_SetDestinationByAddress"
                                 << "RECOG_SLOT_Nav_StreetID=S7,RECOG_SLOT_Nav_CityID=C7";
        // "Noel" as the dictionary has it is two syllables; espeak-ng and most speakers say one.
        row("call Noel Never") << "call Noel Never" << dial << "RECOG_SLOT_Com_ContactID=11";
        row("navigate to Noel Never") << "navigate to Noel Never" << toContact << "RECOG_SLOT_Com_ContactID=11";
    }
    // en-us says "Nott" with a vowel the model takes for that of "caught", and the search reads the
    // "call" before it as "don't".
    for (const char* voice : {"en-us", "en-us+klatt"}) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", voice, name) << names << QString::fromLatin1(voice);
        };
        row("call Dawn Nott") << "call Dawn Nott" << dial << "RECOG_SLOT_Com_ContactID=14";
    }
    // en-us's "Nora Knott" fits the model badly (about -52 a frame against the phone loop, the
    // decision's bound for an unsure value -50): a known miss there, rejected, not acted on otherwise.
    QTest::newRow("en-us+klatt, call Nora Knott") << names << "en-us+klatt" << "call Nora Knott" << dial
                                                  << "RECOG_SLOT_Com_ContactID=13";
}

void tst_SimRefusal::negationsAnywhereAndNamesThatSoundLikeThem()
{
    QFETCH(QString, book);
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(QString, wanted);
    checkHeard(book, voice, text, intent, wanted);
}

// A destination said where the navigation has handed over no street list is not turned into
// another action ("navigate to Main Street" heard as a trip to a contact); a city still is heard.
void tst_SimRefusal::destinationWithoutItsList_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent"); // what must be acted on; "" for nothing
    QTest::addColumn<QString>("wanted"); // the slots that must come with it, "name=value" by commas
    for (const char* voice : {"en-us", "en-us+klatt"}) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", voice, name) << QStringLiteral("no streets") << QString::fromLatin1(voice);
        };
        row("Main Street") << "navigate to Main Street" << "" << "";
        row("Park Avenue") << "drive to Park Avenue" << "" << "";
        row("a street in a city") << "navigate to Main Street in Berlin" << "" << "";
        row("Berlin") << "navigate to Berlin" << "INTENT_Nav_SetDestinationByAddress" << "RECOG_SLOT_Nav_CityID=C1";
        row("a contact") << "navigate to Anna Berg" << "INTENT_Nav_SetDestinationByContact"
                         << "RECOG_SLOT_Com_ContactID=1";
    }
}

void tst_SimRefusal::destinationWithoutItsList()
{
    QFETCH(QString, book);
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(QString, wanted);
    checkHeard(book, voice, text, intent, wanted);
}

// Decodes the text said in the voice through the book's grammar; what is acted on must be the
// intent with the wanted slots, or nothing.
// With asOverTheSampleBook a command's rendering is held to what the sample data's three contacts
// make of it: what is acted on over them is acted on over the book, alike (a rendering the small
// book does not act on is no measure of the large one; one of the two must be acted on).
void tst_SimRefusal::checkHeard(const QString& book, const QString& voice, const QString& text, const QString& intent,
                                const QString& wanted, bool asOverTheSampleBook)
{
    std::string error;
    const std::shared_ptr<const Grammar> grammar = grammarWith(book, &error);
    QVERIFY2(grammar, error.c_str());
    // The synthesiser does not say a text twice alike: each sentence is said twice, once for all
    // books, so that every book hears the same two renderings.
    auto said = m_said.find(voice + QLatin1Char('|') + text);
    if (said == m_said.end()) {
        SpokenAudio::Voice speaker;
        speaker.name = voice.toStdString();
        std::vector<Pcm> both;
        for (int i = 0; i < 2; ++i) {
            both.push_back(SpokenAudio::speak(text.toStdString(), speaker, 20.0, 1, &error, 300, 300));
            QVERIFY2(!both.back().samples.empty(), error.c_str());
        }
        said = m_said.emplace(voice + QLatin1Char('|') + text, std::move(both)).first;
    }
    int heardOverTheSampleBook = 0;
    for (const Pcm& pcm : said->second) {
        const std::atomic<bool> cancel{false};
        if (asOverTheSampleBook && !intent.isEmpty()) {
            const DecodeResult small = m_decoder->decode(pcm.samples, cancel, true);
            if (!judge(*m_grammar, small).accepted)
                continue;
            ++heardOverTheSampleBook;
        }
        const DecodeResult decoded = m_bookDecoder->decode(pcm.samples, cancel, true);
        const Decision decision = judge(*grammar, decoded);
        const QByteArray heard = QByteArray::fromStdString(decoded.hypothesis + " | " + rejectionMeasures(decoded));
        if (intent.isEmpty()) {
            QVERIFY2(!decision.accepted, "acted on: " + heard);
            continue;
        }
        QVERIFY2(decision.accepted, "not acted on: " + heard);
        Grammar::Match match;
        QVERIFY(grammar->match(decoded.words, &match));
        QCOMPARE(QString::fromStdString(match.intent->name), intent);
        QStringList values;
        for (const auto& slot : match.slotValues)
            values.append(QString::fromStdString(slot.first + "=" + slot.second));
        for (const QString& slot : wanted.split(QLatin1Char(','), Qt::SkipEmptyParts))
            QVERIFY2(values.contains(slot), qPrintable(slot + " missing in " + values.join(QLatin1Char(' '))));
    }
    if (asOverTheSampleBook && !intent.isEmpty())
        QVERIFY2(heardOverTheSampleBook > 0, "neither rendering is acted on over the sample data");
}

QTEST_GUILESS_MAIN(tst_SimRefusal)
#include "tst_simrefusal.moc"
