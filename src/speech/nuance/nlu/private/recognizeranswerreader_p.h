#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reads the speech server's JSON answer straight into a RecognizerResult, in one pass and
// without building a QJsonDocument, and holds the catalogue names that this reading and
// RecognizerResultParser's walk of the document both look up.
//
// The walk of the document stays the reference: it gives Qt's parse errors and every message.
// The reader takes only answers for which it is certain to give the walk's result without any
// message: well-formed JSON that Qt reads the same way, every intent, slot and enumeration member
// known, slot values plain texts, numbers plain integers, no name twice in one object. Anything
// else it declines, and the parser walks the document as before.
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

    // True when it read the answer into `result` (empty before, filled only then); false when it
    // leaves the answer to the walk of the document.
    static bool read(const QByteArray& json, RecognizerResult& result);

    // For tests comparing the two readings: when off, read() declines every answer. On by default.
    static void setEnabled(bool enabled);
};
