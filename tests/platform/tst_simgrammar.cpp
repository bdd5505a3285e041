// The simulated speech server's real mode without audio: the sentence-pattern data file, the ECO
// vocabulary files the client uploads, pronunciations and the way from decoded words to the
// server's JSON result.
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"
#include "speech/dialogspec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

using namespace NuanceSim;
using namespace NuanceSim::Real;

// Skips the calling test function, saying why, where the decoder's model (its dictionary has the
// pronunciations) or espeak-ng (for the words outside it) is missing.
#define KOV_SKIP_WITHOUT_PRONOUNCER()                                                                \
    do {                                                                                           \
        std::string why;                                                                           \
        if (!Decoder::available(&why) || !NuanceSim::Espeak::available(&why))                      \
            QSKIP(why.c_str());                                                                    \
    } while (false)

Q_DECLARE_METATYPE(NuanceSim::Real::DecodeResult)

class tst_SimGrammar : public QObject {
    Q_OBJECT

private slots:
    void builtInPatternsParse();
    void intentsCarryTheirCatalogueSlots();
    void badPatterns_data();
    void badPatterns();
    void badVocabularyFiles_data();
    void badVocabularyFiles();
    void vocabularyKinds();
    void phoneMapping_data();
    void phoneMapping();
    void wordsToResult_data();
    void wordsToResult();
    void rejection_data();
    void rejection();
    void soundsOfPatternWords();
    void pronunciationsOfPatternWords_data();
    void pronunciationsOfPatternWords();
    void oneDictionaryPassForAGrammar();
    void aSharedPronunciationIsOneWord();
    void aLargeClassEndsInFewWordEnds();
    void namesAlsoAsTheSynthesiserSaysThem_data();
    void namesAlsoAsTheSynthesiserSaysThem();
};

void tst_SimGrammar::builtInPatternsParse()
{
    const Patterns& patterns = Patterns::builtIn();
    QVERIFY(!patterns.intents().empty());
    // The top-level group takes every family; the phone group only its own.
    QCOMPARE(patterns.intentsFor({105}).size(), patterns.intents().size());
    for (const Intent* intent : patterns.intentsFor({82}))
        QCOMPARE(QString::fromStdString(intent->name), QStringLiteral("INTENT_Phone_DialByContact"));
    QVERIFY(patterns.intentsFor({9999}).empty());
}

// What the host's recognizer reads from an answer is checked against the dialog catalogue: an
// intent it does not know or a slot its intent does not carry is dropped there, so every
// pattern's intent and slots must be the catalogue's, and an enumeration's values its members.
void tst_SimGrammar::intentsCarryTheirCatalogueSlots()
{
    const Patterns& patterns = Patterns::builtIn();
    QStringList faults;
    for (const Intent& intent : patterns.intents()) {
        const DialogSpec::Intent known = DialogSpec::intentByName(intent.name);
        if (!known.id) {
            faults << QString::fromStdString(intent.name + " is no intent of the catalogue");
            continue;
        }
        for (const auto& slot : patterns.slotsOf(intent)) {
            const DialogSpec::Slot knownSlot = DialogSpec::slotByName(slot.first);
            if (!knownSlot.id || !DialogSpec::contains(known, knownSlot.id)) {
                faults << QString::fromStdString(intent.name + " does not carry " + slot.first);
                continue;
            }
            for (const std::string& value : slot.second) {
                if (!value.empty() && !knownSlot.values.empty() && !DialogSpec::contains(knownSlot, value))
                    faults << QString::fromStdString(slot.first + " has no member " + value);
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void tst_SimGrammar::badPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown keyword") << "rule x: call" << "line 1: not a group, vocab, enum, words, sounds, intent or refuse line";
    QTest::newRow("sound in lower case") << "sounds 's: z" << "line 1: \"z\" is not a phone of the model (upper-case letters)";
    QTest::newRow("empty sound") << "sounds 's: Z | | S" << "line 1: an empty pronunciation of 's";
    QTest::newRow("words item with a value") << "words $p: please = 1" << "line 1: a words item with '=': please = 1";
    QTest::newRow("empty words item") << "words $p: please | | thanks" << "line 1: an empty item in $p";
    QTest::newRow("unclosed bracket") << "intent I: (call | dial" << "line 1: missing ')'";
    QTest::newRow("empty alternative") << "intent I: call | | dial" << "line 1: empty alternative";
    QTest::newRow("stray character") << "\nintent I: call @home" << "line 2: unexpected '@'";
    QTest::newRow("unknown class") << "intent I: call $friend" << "I names the unknown class $friend";
    QTest::newRow("enum item without value") << "enum $t S: mobile | home = H" << "line 1: an item without '=': mobile";
    QTest::newRow("refusal without an unknown class") << "refuse without $street: go to main street"
                                                      << "line 1: refuse without $street: not a vocabulary class";
    QTest::newRow("group not a number") << "group x G: I" << "line 1: the engine value x is not a number";
    QTest::newRow("nested too deeply")
        << "intent I: " + QString(20, QLatin1Char('(')) + "a" + QString(20, QLatin1Char(')'))
        << "line 1: brackets nested too deeply";
}

void tst_SimGrammar::badPatterns()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    Patterns patterns;
    std::string error;
    QVERIFY(!patterns.parse(text.toStdString(), &error));
    QCOMPARE(QString::fromStdString(error), reason);
}

void tst_SimGrammar::badVocabularyFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>", "<folder>", "<huge>" or the file's bytes
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray("<missing>") << "it does not exist";
    QTest::newRow("folder") << QByteArray("<folder>") << "not a regular file";
    QTest::newRow("huge") << QByteArray("<huge>") << "larger than the vocabulary limit";
    QTest::newRow("no header") << QByteArray("a;1;\"x\"\n") << "no ECO header before the first row";
    QTest::newRow("empty") << QByteArray("") << "no ECO header";
    QTest::newRow("line too long") << QByteArray("#ECO V1.2 UTF-8;\n#Column1 Entry_ID\n" + QByteArray(70000, 'a') + "\n")
                                   << "line 3 is longer than 65536 bytes";
    QTest::newRow("unknown columns") << QByteArray("#ECO V1.2 UTF-8;\n#Column1 Foo\na\n")
                                     << "columns of no vocabulary the server knows";
}

// A file the server cannot read fails with a reason naming it, and nothing of it is kept.
void tst_SimGrammar::badVocabularyFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vocabulary.eco"));
    if (content == "<folder>") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("vocabulary.eco")));
    } else if (content == "<huge>") {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, 65LL * 1024 * 1024), 0); // sparse: nothing is written
        ::close(fd);
    } else if (content != "<missing>") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Vocabularies vocabularies;
    std::string error;
    QVERIFY(!readEcoVocabulary(path.toStdString(), "station", &vocabularies, &error));
    QVERIFY2(QString::fromStdString(error).startsWith(path + QStringLiteral(": ")), error.c_str());
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    QVERIFY(vocabularies.empty());
    // The control interface refuses it the same way.
    std::string why;
    QVERIFY(!Simulator::instance().loadVocabularyFile(path.toStdString(), "station", &why));
    QCOMPARE(why, error);
}

void tst_SimGrammar::vocabularyKinds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stations.eco"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A quoted name holding the separator and an escaped quote; a row with a trailing separator;
    // a row with a field too many is left out.
    file.write("#ECO V1.2 UTF-8;\n#Column1 EDBTableUpdateMode\n#Column2 Entry_ID\n#Column3 Entry_Ortho\n"
               "#Column4 Entry_Pho\n"
               "a;7;\"Radio \\\"Eins\\\"; Berlin\";\"r a: d i o\"\n"
               "a;8;\"Kulturwelle\";;\n"
               "a;9;\"Too many\";;x;y\n");
    file.close();
    Vocabularies vocabularies;
    std::string error;
    QVERIFY2(readEcoVocabulary(path.toStdString(), "station", &vocabularies, &error), error.c_str());
    QCOMPARE(vocabularies.size(), std::size_t(1));
    const std::vector<Entry>& stations = vocabularies["station"];
    QCOMPARE(stations.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(stations[0].ortho), QStringLiteral("Radio \"Eins\"; Berlin"));
    QCOMPARE(QString::fromStdString(stations[0].id), QStringLiteral("7"));
    QCOMPARE(stations[0].phonetics, std::vector<std::string>{"r a: d i o"});
    QCOMPARE(QString::fromStdString(stations[1].ortho), QStringLiteral("Kulturwelle"));
    // A pick list alone does not say what it lists.
    Vocabularies unnamed;
    QVERIFY(!readEcoVocabulary(path.toStdString(), "", &unnamed, &error));
    QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("nothing says what it lists")), error.c_str());
}

void tst_SimGrammar::phoneMapping_data()
{
    QTest::addColumn<QString>("mnemonics");
    QTest::addColumn<QString>("phones");
    // espeak-ng's English and German readings, and SAMPA as vocabulary files carry it.
    QTest::newRow("english name") << "h'an@ k'3:z" << "HH AE N AH K ER Z";
    QTest::newRow("affricate and diphthong") << "dZoUh'an@" << "JH OW HH AE N AH";
    QTest::newRow("german reading") << "h'anA: k'URts" << "HH AE N AA K UH R T S";
    QTest::newRow("language switch dropped") << "(en)bl'u:(de) m'OrnIN" << "B L UW M AO R N IH NG";
    QTest::newRow("sampa") << "b E6 l i: n" << "B EH R L IY N";
    QTest::newRow("nothing to say") << "_!',;" << "";
}

void tst_SimGrammar::phoneMapping()
{
    QFETCH(QString, mnemonics);
    QFETCH(QString, phones);
    QCOMPARE(QString::fromStdString(Pronouncer::mapEspeak(mnemonics.toStdString())), phones);
}

namespace {

// One word of a decode as the rejection sees it: its phones, its frames, the frames of them where
// the phone loop hears speech, its score against the phone loop per frame and, for an entry of a
// slot's value, the words' margin over the best of them with another value's word in its place.
struct HeardWord {
    int phones;
    int frames;
    int speechFrames;
    int belowLoopPerFrame;
    bool slotWord = false;
    int rivalMargin = DecodedWord::NoRival;
};

// A decode of the words in a row between quiet at both ends, with `uncovered` frames of speech the
// phone loop hears outside them and the whole path `pathPerFrame` against the phone loop (a little
// below it unless said). The loop hears fewer phones than the words have, so only the words' own
// measures can reject it.
DecodeResult decodeOf(const std::vector<HeardWord>& heard, int uncovered, int pathPerFrame = -1)
{
    DecodeResult result;
    result.ok = true;
    int frame = 0;
    DecodedWord quiet;
    quiet.word = "<sil>";
    quiet.lastFrame = 19;
    result.segments.push_back(quiet);
    frame = 20;
    int phones = 0;
    for (const HeardWord& word : heard) {
        DecodedWord decoded;
        decoded.word = "word" + std::to_string(result.words.size());
        decoded.firstFrame = frame;
        decoded.lastFrame = frame + word.frames - 1;
        decoded.phones = word.phones;
        decoded.speechFrames = word.speechFrames;
        decoded.loopScore = -100 * word.frames;
        decoded.acousticScore = decoded.loopScore + word.belowLoopPerFrame * word.frames;
        decoded.slotWord = word.slotWord;
        decoded.rivalMargin = word.rivalMargin;
        result.words.push_back(decoded.word);
        result.segments.push_back(decoded);
        frame += word.frames;
        phones += word.phones;
    }
    quiet.firstFrame = frame;
    quiet.lastFrame = frame + 19;
    result.segments.push_back(quiet);
    result.frames = frame + 20;
    result.phoneScore = -100 * result.frames;
    result.grammarScore = result.phoneScore + pathPerFrame * result.frames;
    result.speechPhones = phones / 2;
    result.uncoveredFrames = uncovered;
    return result;
}

} // namespace

void tst_SimGrammar::wordsToResult_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("intent"); // "" when no pattern takes the words
    QTest::addColumn<QString>("slotText"); // slot=value pairs, sorted, comma-separated
    QTest::addColumn<int>("asked");        // words of classes that fill no slot
    QTest::newRow("call with phone type")
        << QStringList{"call", "contact_2", "on", "mobile"} << "INTENT_Phone_DialByContact"
        << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_ContactName=Hanna Kurz,"
           "RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile" << 0;
    QTest::newRow("address with number")
        << QStringList{"drive", "to", "street_1", "five", "in", "city_1"} << "INTENT_Nav_SetDestinationByAddress"
        << "RECOG_SLOT_Nav_CityID=C1,RECOG_SLOT_Nav_CityName=Berlin,RECOG_SLOT_Nav_Housenumber=5,"
           "RECOG_SLOT_Nav_StreetID=S1,RECOG_SLOT_Nav_StreetName=Hauptstraße" << 0;
    QTest::newRow("a station is no title") << QStringList{"play", "station_1"} << "INTENT_Radio_SetRadioStationbyName"
                                           << "RECOG_SLOT_Ent_StationIndex=3000000,RECOG_SLOT_Ent_StationName=Radio Eins" << 0;
    QTest::newRow("no slots") << QStringList{"next", "track"} << "INTENT_Ent_SkipTrack" << "" << 0;
    QTest::newRow("words left over") << QStringList{"next", "track", "city_1"} << "" << "" << 0;
    QTest::newRow("asked politely")
        << QStringList{"could", "you", "call", "contact_1", "on", "her", "mobile", "please"}
        << "INTENT_Phone_DialByContact"
        << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_ContactName=Anna Berg,"
           "RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile" << 3;
    QTest::newRow("phone type before the name")
        << QStringList{"i", "want", "to", "call", "the", "home", "number", "of", "contact_2"}
        << "INTENT_Phone_DialByContact"
        << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_ContactName=Hanna Kurz,"
           "RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Home" << 3;
    QTest::newRow("a title is played by its own intent")
        << QStringList{"play", "title_1"} << "INTENT_Ent_PlayMusicByTitleSlot"
        << "RECOG_SLOT_Ent_TitleID=10,RECOG_SLOT_Ent_TitleName=Blue Morning" << 0;
    QTest::newRow("possessive before the phone type")
        << QStringList{"call", "contact_1", "'s", "mobile"} << "INTENT_Phone_DialByContact"
        << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_ContactName=Anna Berg,"
           "RECOG_SLOT_Com_Phonetype=SpeechPhoneType_Mobile" << 0;
    QTest::newRow("a possessive needs the phone type") << QStringList{"call", "contact_1", "'s"} << "" << "" << 0;
    QTest::newRow("give a call") << QStringList{"please", "give", "contact_2", "a", "call"}
                                 << "INTENT_Phone_DialByContact"
                                 << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_ContactName=Hanna Kurz" << 1;
    QTest::newRow("to a contact's house")
        << QStringList{"i", "want", "to", "drive", "to", "contact_2", "'s", "house"}
        << "INTENT_Nav_SetDestinationByContact" << "RECOG_SLOT_Com_ContactID=2,RECOG_SLOT_Com_ContactName=Hanna Kurz" << 3;
    QTest::newRow("hear a title") << QStringList{"i'd", "like", "to", "hear", "title_1"}
                                  << "INTENT_Ent_PlayMusicByTitleSlot"
                                  << "RECOG_SLOT_Ent_TitleID=10,RECOG_SLOT_Ent_TitleName=Blue Morning" << 3;
    QTest::newRow("listen to the radio") << QStringList{"can", "you", "listen", "to", "the", "radio"}
                                         << "INTENT_Radio_PlayRadio" << "" << 2;
    QTest::newRow("politeness alone is no command") << QStringList{"could", "you", "please"} << "" << "" << 0;
    // A command's words the speaker did not ask for: read as such, and never acted on.
    QTest::newRow("said in the negative") << QStringList{"do", "not", "call", "contact_1"} << "refused"
                                          << "RECOG_SLOT_Com_ContactID=1,RECOG_SLOT_Com_ContactName=Anna Berg" << 2;
    QTest::newRow("asked why it was done") << QStringList{"why", "did", "you", "play", "the", "radio"} << "refused"
                                           << "" << 3;
    QTest::newRow("another function of the car") << QStringList{"turn", "on", "the", "wipers"} << "refused" << "" << 1;
    // The artist said with an album names the album alone: the album's intent carries no artist.
    QTest::newRow("an album by its artist") << QStringList{"play", "album_1", "by", "artist_1"}
                                            << "INTENT_Ent_PlayMusicByAlbumSlot"
                                            << "RECOG_SLOT_Ent_AlbumID=70,RECOG_SLOT_Ent_AlbumName=Coastline" << 0;
    QTest::newRow("the word album after the name") << QStringList{"play", "the", "album_1", "album"}
                                                   << "INTENT_Ent_PlayMusicByAlbumSlot"
                                                   << "RECOG_SLOT_Ent_AlbumID=70,RECOG_SLOT_Ent_AlbumName=Coastline" << 0;
    QTest::newRow("a class in the wrong place") << QStringList{"call", "city_1"} << "" << "" << 0;
}

// The decoded tokens name the entries: the result carries their ids and texts, as the scripted
// mode's JSON does.
void tst_SimGrammar::wordsToResult()
{
    QFETCH(QStringList, words);
    QFETCH(QString, intent);
    QFETCH(QString, slotText);
    QFETCH(int, asked);
    Vocabularies vocabularies;
    vocabularies["contact"] = {Entry{"1", "Anna Berg", {"anna berg"}, {}}, Entry{"2", "Hanna Kurz", {"hanna kurz"}, {}}};
    vocabularies["station"] = {Entry{"3000000", "Radio Eins", {"radio eins"}, {}}};
    vocabularies["city"] = {Entry{"C1", "Berlin", {"berlin"}, {"b E6 l i: n"}}};
    vocabularies["street"] = {Entry{"S1", "Hauptstraße", {}, {"h aU p t S t r a: s @"}}};
    vocabularies["title"] = {Entry{"10", "Blue Morning", {"blue morning"}, {}}};
    vocabularies["album"] = {Entry{"70", "Coastline", {"coastline"}, {}}};
    vocabularies["artist"] = {Entry{"60", "The Long Roads", {"the long roads"}, {}}};
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Pronouncer pronouncer(Decoder::dictionaryPath());
    std::string error;
    const auto grammar = Grammar::build(Patterns::builtIn(), {105}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());
    // Every entry is one token with at least one pronunciation.
    QVERIFY(grammar->dictionary.find("\ncontact_2 ") != std::string::npos);
    // Both contacts are said between the same two states of the network.
    const std::string network = grammar->fsgText();
    const auto arcOf = [&](const std::string& token) -> std::string {
        const auto at = network.find(" 1.0 " + token + "\n");
        if (at == std::string::npos)
            return std::string();
        const auto begin = network.rfind('\n', at) + 1;
        return network.substr(begin, at - begin); // "TRANSITION <from> <to>"
    };
    QVERIFY(!arcOf("contact_1").empty());
    QCOMPARE(arcOf("contact_1"), arcOf("contact_2"));

    std::vector<std::string> decoded;
    for (const QString& word : words)
        decoded.push_back(word.toStdString());
    Grammar::Match match;
    const bool matched = grammar->match(decoded, &match);
    QCOMPARE(matched, !intent.isEmpty());
    // The grammar's one answer to a decode of these words that fits well: the command with its
    // JSON, or no results for words no pattern takes and for a command the speaker did not ask for.
    DecodeResult heard = decodeOf(std::vector<HeardWord>(decoded.size(), HeardWord{3, 30, 30, -20}), 0);
    heard.words = decoded;
    const Decision decision = judge(*grammar, heard);
    const bool acted = matched && intent != QLatin1String("refused");
    QCOMPARE(decision.accepted, acted);
    QCOMPARE(decision.heard, acted ? match.ortho : std::string());
    QCOMPARE(decision.json, acted ? Grammar::resultJson(match, confidenceOf(heard)) : std::string("{\"results\":[]}"));
    // A decode that failed is answered with no results whatever its words.
    heard.ok = false;
    const Decision undecoded = judge(*grammar, heard);
    QVERIFY(!undecoded.accepted);
    QCOMPARE(undecoded.json, std::string("{\"results\":[]}"));
    QVERIFY(undecoded.heard.empty());
    if (!matched)
        return;
    QCOMPARE(int(match.askedWords), asked);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(Grammar::resultJson(match, 640))).object();
    QCOMPARE(root.size(), 1);
    const QJsonObject first = root.value(QStringLiteral("results")).toArray().at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("intent")).toString(), intent);
    QCOMPARE(first.value(QStringLiteral("tconf")).toString(), QStringLiteral("640"));
    // An ending said as a word of its own is written with the name: "call anna berg's mobile".
    QVERIFY2(!first.value(QStringLiteral("intent_ortho")).toString().contains(QStringLiteral(" '")),
             qPrintable(first.value(QStringLiteral("intent_ortho")).toString()));
    QStringList pairs;
    const QJsonArray entries = first.value(QStringLiteral("entrylist")).toArray();
    QCOMPARE(entries.size(), slotText.isEmpty() ? 0 : 1);
    const QJsonObject entry = entries.at(0).toObject();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key().startsWith(QLatin1String("RECOG_SLOT_")))
            pairs << it.key() + QLatin1Char('=') + it.value().toString();
    }
    pairs.sort();
    QCOMPARE(pairs.join(QLatin1Char(',')), slotText);
}

// A pattern word whose sound the data file gives takes those pronunciations, each a dictionary
// word of its own, in place of the dictionary's (whose "'s" is the letter's name).
void tst_SimGrammar::soundsOfPatternWords()
{
    Patterns patterns;
    std::string error;
    QVERIFY2(patterns.parse("vocab $contact RECOG_SLOT_Com_ContactID RECOG_SLOT_Com_ContactName\n"
                            "group 82 G: INTENT_Phone_DialByContact\n"
                            "sounds 'S: Z | IH  Z\n"
                            "intent INTENT_Phone_DialByContact: call $contact 's phone\n",
                            &error),
             error.c_str());
    QCOMPARE(patterns.sounds().at("'s"), (std::vector<std::string>{"Z", "IH Z"}));
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Vocabularies vocabularies;
    vocabularies["contact"] = {Entry{"1", "Anna Berg", {"anna berg"}, {}}};
    Pronouncer pronouncer(Decoder::dictionaryPath());
    const auto grammar = Grammar::build(patterns, {82}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());
    QVERIFY2(grammar->dictionary.find("\n's Z\n") != std::string::npos, grammar->dictionary.c_str());
    QVERIFY2(grammar->dictionary.find("\n's~2 IH Z\n") != std::string::npos, grammar->dictionary.c_str());
    QVERIFY2(grammar->dictionary.find("EH S") == std::string::npos, grammar->dictionary.c_str());
    Grammar::Match match;
    QVERIFY(grammar->match({"call", "contact_1", "'s", "phone"}, &match));
    QCOMPARE(QString::fromStdString(match.ortho), QStringLiteral("call anna berg's phone"));
}

// Beside the dictionary's first pronunciation of a pattern word, the grammar's dictionary has its
// others (what a fast speaker says): each its own dictionary word, reported as the word.
void tst_SimGrammar::pronunciationsOfPatternWords_data()
{
    QTest::addColumn<QString>("word"); // a pattern word or an entry's token
    QTest::addColumn<QString>("phones");
    QTest::newRow("the dictionary's second pronunciation") << "dial" << "D AY L";
    QTest::newRow("the dictionary's first stays") << "dial" << "D AY AH L";
    QTest::newRow("a name's reading") << "contact_1" << "AE N AH B ER G";
}

void tst_SimGrammar::pronunciationsOfPatternWords()
{
    QFETCH(QString, word);
    QFETCH(QString, phones);
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Patterns patterns;
    std::string error;
    QVERIFY2(patterns.parse("vocab $contact RECOG_SLOT_Com_ContactID RECOG_SLOT_Com_ContactName\n"
                            "group 82 G: INTENT_Phone_DialByContact\n"
                            "intent INTENT_Phone_DialByContact: (dial | call) $contact\n",
                            &error),
             error.c_str());
    Vocabularies vocabularies;
    vocabularies["contact"] = {Entry{"1", "Anna Berg", {"anna berg"}, {}}};
    Pronouncer pronouncer(Decoder::dictionaryPath());
    const auto grammar = Grammar::build(patterns, {82}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());
    QStringList found;
    for (const QString& line : QString::fromStdString(grammar->dictionary).split(QLatin1Char('\n'))) {
        const int space = line.indexOf(QLatin1Char(' '));
        if (space > 0 && QString::fromStdString(Grammar::baseWord(line.left(space).toStdString())) == word)
            found << line.mid(space + 1);
    }
    QVERIFY2(found.contains(phones), qPrintable(found.join(QStringLiteral(" | "))));
}

QTEST_GUILESS_MAIN(tst_SimGrammar)

// The model's dictionary (130,000 lines) is read once for every word a grammar needs, the patterns'
// and the entries' together, not once for each pattern word; later grammars find them all.
void tst_SimGrammar::oneDictionaryPassForAGrammar()
{
    Vocabularies vocabularies;
    vocabularies["contact"] = {Entry{"1", "Anna Berg", {"anna berg"}, {}}, Entry{"2", "Hanna Kurz", {"hanna kurz"}, {}}};
    vocabularies["station"] = {Entry{"3000000", "Radio Eins", {"radio eins"}, {}}};
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Pronouncer pronouncer(Decoder::dictionaryPath());
    std::string error;
    for (const long long group : {105LL, 82LL, 91LL}) {
        QVERIFY2(Grammar::build(Patterns::builtIn(), {group}, vocabularies, pronouncer, &error), error.c_str());
        QCOMPARE(pronouncer.dictionaryPasses(), 1);
    }
    // The upload's preparation makes the same one pass.
    Pronouncer prepared(Decoder::dictionaryPath());
    QVERIFY(Grammar::pronounceEntries(vocabularies, prepared, nullptr));
    QVERIFY2(Grammar::build(Patterns::builtIn(), {105}, vocabularies, prepared, &error), error.c_str());
    QCOMPARE(prepared.dictionaryPasses(), 1);
}

// A first name said alone that many contacts share is one word of the network, the first
// contact's, as a name the book holds twice is: a book of thousands of contacts does not make the
// decoder load and search a hundred copies that no sound tells apart. Each contact's full name
// stays its own word.
void tst_SimGrammar::aSharedPronunciationIsOneWord()
{
    Vocabularies vocabularies;
    std::vector<Entry>& contacts = vocabularies["contact"];
    const char* const surnames[] = {"berg", "kurz", "lind", "winter", "sommer", "baker", "miller", "fisher"};
    for (int i = 0; i < 8; ++i) {
        const std::string surname = surnames[i];
        contacts.push_back(Entry{std::to_string(i + 1), "Anna " + surname, {"anna " + surname, "anna"}, {}});
    }
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Pronouncer pronouncer(Decoder::dictionaryPath());
    std::string error;
    const auto grammar = Grammar::build(Patterns::builtIn(), {82}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());
    // Every pronunciation of the dictionary once, each contact's full name there.
    std::map<std::string, int> pronunciations;
    std::map<std::string, std::string> contactOf; // pronunciation → the contact's id
    std::set<std::string> contactsHeard;
    std::istringstream lines(grammar->dictionary);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        if (grammar->tokenClass.count(Grammar::baseWord(word))) {
            ++pronunciations[line.substr(space + 1)];
            contactOf[line.substr(space + 1)] = grammar->tokens.at(Grammar::baseWord(word))->id;
            contactsHeard.insert(Grammar::baseWord(word));
        }
    }
    QCOMPARE(int(contactsHeard.size()), 8);
    for (const auto& pronunciation : pronunciations)
        QVERIFY2(pronunciation.second == 1, pronunciation.first.c_str());
    const std::vector<std::string> annaAlone = pronouncer.pronounce("anna", true);
    QVERIFY(!annaAlone.empty());
    // "Anna" alone is the first contact's.
    QCOMPARE(contactOf[annaAlone.front()], std::string("1"));
}

// The decoder lays a word's last sound out once for every sound that can follow the word. A large
// class is laid out once and followed by every word that may come after it in any sentence
// (dozens: "on", "at", "'s", "never", "yesterday", ...), so over a book of thousands of names those
// word ends were most of the decoder's tree, of its load and of its search. Counted over the
// network: each word arc's end times the first sounds that can follow it. A book of 3,000 names
// costs about one word end a name, not one for each sound that may follow.
void tst_SimGrammar::aLargeClassEndsInFewWordEnds()
{
    Vocabularies vocabularies;
    std::vector<Entry>& contacts = vocabularies["contact"];
    const char* const syllables[] = {"tor", "mel", "dan", "vik", "sol", "rup", "gen", "fal", "wes", "kon",
                                     "pim", "lot", "zer", "nau", "bex"};
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        const std::string surname
            = std::string(syllables[i % 15]) + syllables[(i / 15) % 15] + syllables[(i / 225) % 15];
        contacts.push_back(Entry{std::to_string(i + 1), "Anna " + surname, {"anna " + surname, "anna"}, {}});
    }
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Pronouncer pronouncer(Decoder::dictionaryPath());
    std::string error;
    const auto grammar = Grammar::build(Patterns::builtIn(), {105}, vocabularies, pronouncer, &error);
    QVERIFY2(grammar, error.c_str());

    // Each dictionary word's first sound.
    std::map<std::string, std::string> firstSound;
    std::istringstream lines(grammar->dictionary);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word;
        std::string sound;
        fields >> word >> sound;
        firstSound[word] = sound;
    }
    // The first sounds that can follow each state, through arcs that say nothing.
    std::vector<std::vector<int>> nothingFrom(std::size_t(grammar->states));
    std::vector<std::set<std::string>> saidFrom(std::size_t(grammar->states));
    for (const Grammar::Arc& arc : grammar->arcs) {
        if (arc.word < 0)
            nothingFrom[std::size_t(arc.from)].push_back(arc.to);
        else
            saidFrom[std::size_t(arc.from)].insert(firstSound.at(grammar->words[std::size_t(arc.word)]));
    }
    saidFrom[Grammar::FinalState].insert("(end)");
    std::map<int, std::size_t> following; // a state → how many first sounds may follow it
    const auto followers = [&](int state) {
        auto known = following.find(state);
        if (known != following.end())
            return known->second;
        std::set<std::string> sounds;
        std::vector<int> open{state};
        std::set<int> seen{state};
        while (!open.empty()) {
            const int at = open.back();
            open.pop_back();
            sounds.insert(saidFrom[std::size_t(at)].begin(), saidFrom[std::size_t(at)].end());
            for (int next : nothingFrom[std::size_t(at)]) {
                if (seen.insert(next).second)
                    open.push_back(next);
            }
        }
        return following[state] = sounds.size();
    };
    std::size_t wordEnds = 0;
    std::size_t wordArcs = 0;
    for (const Grammar::Arc& arc : grammar->arcs) {
        if (arc.word >= 0) {
            wordEnds += followers(arc.to);
            ++wordArcs;
        }
    }
    QVERIFY(wordArcs > std::size_t(count));
    QVERIFY2(wordEnds <= 2 * wordArcs,
             qPrintable(QStringLiteral("%1 word ends for %2 words said").arg(wordEnds).arg(wordArcs)));
}

// A name is pronounced as the dictionary has it and, where espeak-ng's English differs, as that
// too ("Noel" in one syllable, as most speakers say it); each reading once.
void tst_SimGrammar::namesAlsoAsTheSynthesiserSaysThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("readings"); // that must be among its pronunciations
    QTest::newRow("Noel") << "noel" << QStringList{"N OW EH L", "N OW L"};
    QTest::newRow("Noel Never") << "noel never" << QStringList{"N OW EH L N EH V ER", "N OW L N EH V ER"};
    QTest::newRow("Nott, alike in both") << "nott" << QStringList{"N AA T"};
}

void tst_SimGrammar::namesAlsoAsTheSynthesiserSaysThem()
{
    QFETCH(QString, name);
    QFETCH(QStringList, readings);
    KOV_SKIP_WITHOUT_PRONOUNCER();
    Pronouncer pronouncer(Decoder::dictionaryPath());
    QStringList pronounced;
    for (const std::string& reading : pronouncer.pronounce(name.toStdString(), true))
        pronounced.append(QString::fromStdString(reading));
    for (const QString& reading : readings)
        QVERIFY2(pronounced.contains(reading), qPrintable(pronounced.join(QStringLiteral(" | "))));
    QCOMPARE(pronounced.removeDuplicates(), 0);
}

void tst_SimGrammar::rejection_data()
{
    QTest::addColumn<DecodeResult>("decoded");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("asked"); // words said around the command ("please", "could you", "now")
    QTest::newRow("a command that fits") << decodeOf({{3, 30, 30, -20}, {6, 60, 60, -30}}, 0) << true << 0;
    // The first word reaches over the lead-in noise: only its frames with speech count.
    QTest::newRow("a first word over the noise before it") << decodeOf({{3, 80, 30, -20}, {6, 60, 60, -30}}, 0) << true << 0;
    QTest::newRow("a long command that fits")
        << decodeOf(std::vector<HeardWord>(8, HeardWord{4, 40, 40, -20}), 0) << true << 0;
    QTest::newRow("speech outside the words") << decodeOf({{3, 30, 30, -20}, {6, 60, 60, -30}}, 20) << false << 0;
    QTest::newRow("a word drawn over several") << decodeOf({{3, 30, 30, -20}, {6, 150, 150, -30}}, 0) << false << 0;
    QTest::newRow("a name that fits badly") << decodeOf({{3, 30, 30, -20}, {6, 40, 40, -100}}, 0) << false << 0;
    QTest::newRow("a long sentence a little off on every word")
        << decodeOf(std::vector<HeardWord>(10, HeardWord{4, 40, 40, -30}), 0) << false << 0;
    // A slow speaker spends more frames on the same words, each a little off: their sum is taken
    // at a common pace.
    QTest::newRow("a slow speaker's long command")
        << decodeOf(std::vector<HeardWord>(8, HeardWord{4, 60, 60, -20}), 0) << true << 0;
    // What is drawn out follows the utterance's own pace, within limits.
    QTest::newRow("a slow speaker's last word long")
        << decodeOf({{3, 30, 30, -20}, {3, 30, 30, -20}, {3, 60, 60, -20}}, 0) << true << 0;
    QTest::newRow("the same word among quick ones")
        << decodeOf({{3, 15, 15, -20}, {3, 15, 15, -20}, {3, 60, 60, -20}}, 0) << false << 0;
    QTest::newRow("a word drawn out even for a slow speaker")
        << decodeOf({{3, 45, 45, -20}, {3, 45, 45, -20}, {3, 66, 66, -20}}, 0) << false << 0;
    // Another family's words forced onto the speech: one of the words around the value fits very
    // badly, the mean hides it.
    QTest::newRow("a word around the value that fits very badly")
        << decodeOf({{3, 30, 30, -110}, {6, 60, 60, -10, true, 2000}}, 0) << false << 0;
    QTest::newRow("a word around the value that fits badly")
        << decodeOf({{3, 30, 30, -90}, {6, 60, 60, -10, true, 2000}}, 0) << true << 0;
    // A slot's word against the other values' words of its class, the rest of the command fitting
    // well; the slot's word fits the phone loop well or badly (per frame).
    const auto naming = [](int rivalMargin, int belowLoopPerFrame, int pathPerFrame = -1) {
        return decodeOf({{3, 30, 30, -20}, {6, 60, 60, belowLoopPerFrame, true, rivalMargin}}, 0, pathPerFrame);
    };
    QTest::newRow("a value clearly ahead of the others") << naming(2000, -60) << true << 0;
    QTest::newRow("a value clearly ahead, fitting badly") << naming(2000, -68) << true << 0;
    QTest::newRow("a value clearly ahead, fitting very badly") << naming(2000, -75) << false << 0;
    QTest::newRow("a value without others") << naming(DecodedWord::NoRival, -60) << true << 0;
    QTest::newRow("a value a little ahead, fitting well") << naming(300, -30) << true << 0;
    QTest::newRow("a value a little ahead, fitting badly") << naming(300, -60) << false << 0;
    QTest::newRow("another value fits better") << naming(-100, -10) << false << 0;
    // The whole path scoring better than the phone loop: the grammar explains the speech.
    QTest::newRow("a value a little ahead, fitting badly, the path above the loop") << naming(300, -60, 2) << true << 0;
    QTest::newRow("a value clearly ahead, fitting very badly, the path above the loop")
        << naming(2000, -75, 2) << false << 0;
    // Words added around a command take in other speech: the whole path must come close to the
    // phone loop's, closer when they are most of what was heard. Five words, the last the value.
    const auto withPath = [](int pathPerFrame) {
        return decodeOf({{3, 30, 30, -20}, {3, 30, 30, -20}, {3, 30, 30, -20}, {3, 30, 30, -20}, {6, 60, 60, -30}}, 0,
                        pathPerFrame);
    };
    QTest::newRow("words added, the path near the loop") << withPath(-6) << true << 2;
    QTest::newRow("words added, the path far below the loop") << withPath(-10) << false << 2;
    QTest::newRow("no words added, the path far below the loop") << withPath(-10) << true << 0;
    QTest::newRow("mostly words added, the path near the loop") << withPath(-6) << false << 3;
    QTest::newRow("mostly words added, the path close to the loop") << withPath(-3) << true << 3;
    QTest::newRow("no words") << decodeOf({}, 0) << false << 0;
    DecodeResult failed = decodeOf({{3, 30, 30, -20}}, 0);
    failed.ok = false;
    QTest::newRow("not decoded") << failed << false << 0;
}

// The rejection's tests, each alone: a decode that passes all but one is rejected.
void tst_SimGrammar::rejection()
{
    QFETCH(DecodeResult, decoded);
    QFETCH(bool, accepted);
    QFETCH(int, asked);
    Grammar::Match match;
    match.askedWords = std::size_t(asked);
    QCOMPARE(acceptCommand(decoded, match), accepted);
    // Decided at once, the command carries the decode's confidence; a rejected one none.
    const Decision decision = decide(decoded, match);
    QCOMPARE(decision.accepted, accepted);
    QCOMPARE(decision.confidence, accepted ? confidenceOf(decoded) : 0);
    // Read as a sentence that holds a command's words but asks for nothing, it is never acted on.
    Intent refused{"refused", nullptr, true, std::string()};
    match.intent = &refused;
    QVERIFY(!acceptCommand(decoded, match));
    QVERIFY(!decide(decoded, match).accepted);
}

#include "tst_simgrammar.moc"
