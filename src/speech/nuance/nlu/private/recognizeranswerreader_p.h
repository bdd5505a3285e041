#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The one reader of the speech server's JSON answers: reads an answer straight into a
// RecognizerResult in one pass, without building a document, and holds the catalogue names it
// looks up.
//
// The answer is outside input. The reader bounds its nesting (MaxNesting) and the text that array
// slot values expand to (the limits of RecognizerResultParser; the caller bounds the answer's
// size); what is not JSON, or not an answer's shape, gives an empty result and a warning that says
// why and where. Unknown intents, slots and enumeration members only shrink the result, each
// logged as critical.
// Static functions only; the tables are built on first use and read-only afterwards.
class KOVSPEECH_AUTOTEST_EXPORT RecognizerAnswerReader
{
public:
    // Array slot values are kept as indented JSON text, whose size grows with the square of the
    // nesting depth; a small, hostile answer nested a few hundred levels deep would expand to
    // gigabytes. Real answers nest a handful of levels, so anything deeper is refused as malformed.
    static constexpr int MaxNesting = 32;

    // A member of a hint object, found by its name.
    struct HintMember
    {
        enum Kind { Slot, Origin, Confidence, Ignored };
        Kind kind = Slot;
        int id = 0; // the slot's
        // The name's position among all names in ascending order: the order in which a
        // QJsonObject gives its members.
        int rank = 0;
        bool enumeration = false;
        std::string name;
        std::vector<std::string> memberNames; // an enumeration slot's
        // The text stored for each member of an enumeration slot: its value in decimal.
        std::unordered_map<std::string_view, QString> memberTexts;
    };

    // The hint member of that name (in UTF-8), or null.
    static const HintMember* hintMember(std::string_view name);
    // The id of the catalogue's intent of that name (in UTF-8), or 0.
    static int intentId(std::string_view name);
    // A hint's "slot_conf" number: an integral one kept in its low 16 bits; any other is 0.
    static quint16 slotConfidence(double number);

    // The answer: an object of one member whose value is the list of intent objects. Unknown
    // intents and hints are left out; a malformed answer gives an empty result. Logs every
    // message of RecognizerResultParser::parseRecognizerResults().
    static RecognizerResult readAnswer(const QByteArray& json);
    // One intent object, as RecognizerResultParser::parseIntent() reads it: false (logged) when
    // the catalogue lacks its intent or the text is malformed; `intent` is written only when true.
    static bool readIntent(const QByteArray& json, RecognizerIntent& intent);
    // One hint object, as RecognizerResultParser::parseHint() reads it: false when an enumeration
    // slot holds a text that is none of its members, or the text is malformed.
    static bool readHint(const QByteArray& json, RecognizerHint& hint);
    // The text member "error" of a failed recognition's answer (an object), trimmed; empty when
    // there is none or the answer is malformed. Quiet.
    static QString failureReason(const QByteArray& json);
};
