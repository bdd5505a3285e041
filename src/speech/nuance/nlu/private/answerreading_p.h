#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"
#include "speech/nuance/nlu/recognizerresultparser.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <rapidjson/reader.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Follows rapidjson's events through the answer's shape: an object of one member whose value is
// the array of intent objects, each with an "entrylist" array of hint objects. Values of other
// shapes count as Qt's JSON values convert them (a text asked of a number is null, an object
// asked of a text is empty). A fault of the text or of the answer's shape stops the parse with
// the reason in error().
class KOVSPEECH_AUTOTEST_EXPORT AnswerReading
{
public:
    using HintMember = RecognizerAnswerReader::HintMember;

    // A message of the reading, kept while it is not yet known whether it is to be logged (those of
    // a hint, until its intent proves known).
    struct Message
    {
        QtMsgType type = QtCriticalMsg;
        const char* fixed = "";
        QString detail;
    };

    // What the reading starts from: a whole answer, or one intent or hint object on its own.
    enum class Mode { Answer, Intent, Hint };

    // How much array slot text one reading may still produce.
    struct SlotTextBudget
    {
        qint64 left = RecognizerResultParser::MaxSlotTextTotal;
        bool whole = true; // an answer: too much text refuses it all; else only the hint
    };

    // A member of a hint object as read; the hint is built once all its members are known, in the
    // order a QJsonObject gives them (a name given twice keeps its last value).
    struct ReadMember
    {
        const HintMember* member = nullptr; // null: no slot of that name
        QString name; // of an unknown member
        QString text;
        quint16 confidence = 0;
        // Why the hint is refused: a text that is none of the enumeration's members, or an array's
        // text beyond its limit.
        const char* refusal = nullptr;
        QString refused;
    };

    // Reads `json` in the given mode: into `intents` the intents of an answer, or the one of an
    // intent object (id 0 when unknown), or an intent holding the one hint of a hint object
    // (`hintValid` says whether it was accepted). False with the reason in `why` when the text is
    // malformed or not of the mode's shape.
    static bool read(Mode mode, const QByteArray& json, SlotTextBudget budget, std::vector<RecognizerIntent>& intents,
                     bool* hintValid, QString& why);

    AnswerReading(Mode mode, const QByteArray& json, rapidjson::InsituStringStream& stream, SlotTextBudget budget)
        : m_mode(mode), m_json(json), m_stream(stream), m_budget(budget)
    {
    }
    ~AnswerReading() { logDropped(); }

    // Complete once finished() is true: the intents of an answer or the one of an intent object,
    // known or not (id 0), or the one hint.
    std::vector<RecognizerIntent> intents;
    bool hintValid = false;

    bool finished() const { return m_place == Place::End; }
    const QString& error() const { return m_error; }

    bool Null() { return m_capture.empty() ? scalar(Scalar()) : add(QJsonValue()); }
    bool Bool(bool value) { return m_capture.empty() ? scalar(Scalar()) : add(QJsonValue(value)); }
    bool String(const char* text, rapidjson::SizeType size, bool);
    // Qt keeps integers within 64 bits exactly (Qt 5 as a double); larger ones as a double.
    bool Int(int number) { return integer(number); }
    bool Uint(unsigned number) { return integer(number); }
    bool Int64(int64_t number) { return integer(number); }
    bool Uint64(uint64_t number)
    {
        return number <= uint64_t(std::numeric_limits<qint64>::max()) ? integer(qint64(number)) : Double(double(number));
    }
    bool Double(double number);
    // Every number comes as its text, converted with full precision here (rapidjson's own
    // full-precision road grows its stack from a null pointer).
    bool RawNumber(const char* text, rapidjson::SizeType size, bool);

    bool Key(const char* text, rapidjson::SizeType size, bool);
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(0); }
    bool EndArray(rapidjson::SizeType count) { return close(int(count)); }

private:
    enum class Place { Start, Answer, Intents, Intent, Hints, Hint, End };
    // The member of an intent object whose value comes next.
    enum class Field { Name, Confidence, Orthography, Entries, Other };

    // A scalar value as the places below read it.
    struct Scalar
    {
        enum Type { Text, Number, Other };
        Type type = Other;
        std::string_view text; // the decoded UTF-8 of a text
        double number = 0;
    };

    // Where the reading is, in bytes from the text's start: just after a bracket as the handler
    // hears of it, at the start of a text or number.
    size_t position() const { return m_stream.Tell(); }
    bool fail(const QString& why)
    {
        m_error = why + QStringLiteral(" (at byte %1)").arg(position());
        return false;
    }
    bool integer(qint64 number);
    bool numberValue(double number);
    bool scalar(const Scalar& value);
    bool answerScalar(const Scalar& value);
    bool intentScalar(const Scalar& value);
    bool hintScalar(const Scalar& value);
    bool text(std::string_view utf8, QString& out);
    bool cachedText(std::string_view utf8, QString& out);
    bool open(bool array);
    bool openContainer(bool array);
    bool close(int count);
    void closed();
    bool add(const QJsonValue& value);
    bool captured(const QJsonArray& array);
    void startIntent();
    void endIntent();
    void unknownElement(const QString& shown);
    void endHints(int count);
    void finishHint();
    void defer(QtMsgType type, const char* fixed, const QString& detail);
    void log(const Message& message);
    void logDropped();
    QString element(size_t from) const;

    const Mode m_mode;
    const QByteArray& m_json;
    rapidjson::InsituStringStream& m_stream;
    SlotTextBudget m_budget;
    QString m_error;

    Place m_place = Place::Start;
    int m_depth = 0;
    int m_skipDepth = 0; // inside a value that is not read
    size_t m_intentStart = 0; // of the intent being read
    size_t m_hintStart = 0; // of the hint being read

    // The answer's one member.
    std::string m_answerName;
    bool m_answerMember = false;

    RecognizerIntent m_intent;
    QString m_intentName;
    Field m_field = Field::Other;
    int m_emptyHints = 0;
    std::vector<Message> m_hintMessages; // of the intent being read
    std::unordered_map<int, size_t> m_intentPlaces; // of an answer: id to its last intent read

    std::vector<ReadMember> m_members;
    // The hint members of the previous hint, in the answer's order: hints of one answer mostly
    // repeat them, and comparing a name costs less than looking it up.
    std::vector<const HintMember*> m_previousMembers;
    // The previous hint's texts in the same places, shared while they repeat (origins, values
    // common to all hints).
    struct LastText
    {
        const HintMember* member = nullptr;
        std::string utf8;
        QString text;
    };
    std::vector<LastText> m_lastTexts;

    // An array slot value being built, a frame per open array or object.
    struct Frame
    {
        bool array = true;
        QJsonArray elements;
        QJsonObject members;
        QString key;
    };
    std::vector<Frame> m_capture;

    int m_logged = 0;
    int m_dropped = 0;
};
