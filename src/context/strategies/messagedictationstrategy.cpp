/*
 * Moves dictated text and word lists out of a recognised message intent into JSON files, leaving a
 * dummy text in the intent. run() picks a path by intent id: corrections only pass on a word list,
 * while dictations first read the online hint into the private object and then write the dictated
 * text from there. For a message with a recipient, the kept values are also merged into the
 * onboard hints. These values and the set of written files belong to one run, so the online hint
 * must be processed before any step that reads them.
 */
#include "context/strategies/messagedictationstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/private/messagedictationstrategy_p.h"

#include "core/platformpath.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QFile>
#include <QJsonDocument>
#include <QtDebug>

namespace {

const QString Dummy = QStringLiteral("dummy");

bool isOrigin(const RecognizerHint& hint, const char* origin)
{
    return hint.origin.compare(QLatin1String(origin), Qt::CaseInsensitive) == 0;
}

QString indented(const QJsonDocument& document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

} // namespace

const QString MessageDictationStrategy::DictatedTextFile = QStringLiteral("/dev/shmem/SpeechExtendedResult.json");
const QString MessageDictationStrategy::OneShotFile = QStringLiteral("/dev/shmem/MessageDictationOneShot.json");
const QString MessageDictationStrategy::WordListFile = QStringLiteral("/dev/shmem/MessageDictationResult.json");

// Deletes the word-list files that the current run has not opened, so that a reader cannot take an
// older message's list for this one's. The set holds the paths as declared, so the lookup has to
// come before the path is resolved.
void MessageDictationStrategyPrivate::removeStaleWordLists() const
{
    for (const QString& path : {MessageDictationStrategy::WordListFile, MessageDictationStrategy::OneShotFile}) {
        if (writtenFiles.contains(path))
            continue;
        const QString resolved = Kov::platformPath(path);
        if (QFile::exists(resolved)) {
            if (QFile::remove(resolved))
                qCDebug(lcKovContext) << Q_FUNC_INFO << "Removed the word list of an earlier message:" << resolved;
            else
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to remove the word list of an earlier message:" << resolved;
        }
    }
}

MessageDictationStrategy::MessageDictationStrategy()
    : AbstractStrategy(*new MessageDictationStrategyPrivate(this))
    , d(static_cast<MessageDictationStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
}

MessageDictationStrategy::~MessageDictationStrategy() = default;

ContextManager::StrategyType MessageDictationStrategy::id() const
{
    return ContextManager::StrategyMessageDictation;
}

bool MessageDictationStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    // Must be empty before any file is written, or a file from the previous run would count as
    // current and escape removeStaleWordLists().
    d->writtenFiles.clear();
    bool result = false;
    switch (intent.id) {
    case gen::INTENT_Mes_MessageWordSubstitute:
    case gen::INTENT_Mes_MessageWordSubstituteSlot:
    case gen::INTENT_Mes_MessageInsert:
    case gen::INTENT_Mes_MessageInsertAtBeginningOrEnd:
    case gen::INTENT_Mes_MessageImplicitCorrection:
        result = processWordCorrectionResults(intent.hints);
        break;
    case gen::INTENT_Mes_SendMessageToContact:
        result = processOneShotMessageDictation(intent.hints);
        if (result)
            result = processDictatedText(intent);
        // Runs after a failure too, so an unusable dictation does not leave the previous message's
        // lists behind.
        d->removeStaleWordLists();
        break;
    case gen::INTENT_Mes_DictateMessageTextSlot:
        // Without the one-shot flag only the word-list file is written, so the cleanup below also
        // removes a one-shot file left by an earlier message.
        result = processOffboardOrigin(intent.hints, false);
        if (result)
            result = processDictatedText(intent);
        d->removeStaleWordLists();
        break;
    default:
        break;
    }
    // Has to wait until processDictatedText() has written the kept utterance and body.
    resetValue();
    return result;
}

bool MessageDictationStrategy::processOneShotMessageDictation(QList<RecognizerHint>& hints)
{
    // The online hint goes first because it fills the values that processOnboardOrigin() merges.
    // Both calls are made unconditionally, so onboard hints are enough on their own.
    const bool offboard = processOffboardOrigin(hints, true);
    const bool onboard = processOnboardOrigin(hints);
    if (!offboard)
        return onboard;
    // Without an onboard hint the online one is the only reading and must stay, as
    // processDictatedText() needs a hint.
    if (onboard)
        removeOffboardOrigin(hints);
    return true;
}

bool MessageDictationStrategy::processOffboardOrigin(QList<RecognizerHint>& hints, bool oneShot)
{
    for (RecognizerHint& hint : hints) {
        if (!isOrigin(hint, "offboard"))
            continue;
        // A failed write is only logged, so the caller still goes on to write the dictated text
        // file.
        if (!processOffboardResults(hint, oneShot))
            qCWarning(lcKovContext) << Q_FUNC_INFO << "fail to process Offboard Result";
        return true;
    }
    return false;
}

bool MessageDictationStrategy::processOffboardResults(RecognizerHint& hint, bool oneShot)
{
    d->subject = hint.values.value(gen::RECOG_SLOT_Com_MessageSubject);
    d->body = hint.values.value(gen::RECOG_SLOT_Com_MessageBody);
    d->messageType = hint.values.value(gen::RECOG_SLOT_Com_MessageType);
    // take() also removes the slot, so the word list does not travel on with the result.
    const QString wordList = hint.values.take(gen::RECOG_SLOT_Com_Message_Wording_Alt);

    if (!oneShot)
        return writeWordListToJsonFile(WordListFile, wordList);

    const ContextRun* run = AbstractStrategyPrivate::runOf(this);
    const Language language = run ? run->language() : Language(0);
    bool oneShotWritten = false;
    bool wordListWritten = false;
    if (language != Language_cmn_CN) {
        const QJsonArray subjectList = generateWordlist(d->subject);
        QJsonArray bodyList = findBodyWordlist(wordList);
        // If the body cannot be located in the online list, a list is generated from the body
        // text, so its times are evenly spaced and not those of the recording.
        if (bodyList.isEmpty() && !d->body.isEmpty()) {
            qCDebug(lcKovContext) << Q_FUNC_INFO << "Could not cut wordlist, falling back to use message body.";
            bodyList = generateWordlist(d->body);
        }
        const QJsonObject oneShotObject{{QStringLiteral("Subject"), subjectList}, {QStringLiteral("Body"), bodyList}};
        oneShotWritten = writeWordListToJsonFile(OneShotFile, indented(QJsonDocument(oneShotObject)));
        wordListWritten = writeWordListToJsonFile(WordListFile, indented(QJsonDocument(bodyList)));
    } else {
        // Text that is not a JSON array parses to an empty array, so the one-shot file is still
        // written with an empty body. The word-list file gets the text as received.
        const QJsonArray body = QJsonDocument::fromJson(wordList.toUtf8()).array();
        const QJsonObject oneShotObject{{QStringLiteral("Subject"), QJsonArray()}, {QStringLiteral("Body"), body}};
        oneShotWritten = writeWordListToJsonFile(OneShotFile, indented(QJsonDocument(oneShotObject)));
        wordListWritten = writeWordListToJsonFile(WordListFile, wordList);
    }
    // Both writes have already been tried, so a failure of the first does not keep the second file
    // from being updated.
    return oneShotWritten && wordListWritten;
}

bool MessageDictationStrategy::processOnboardOrigin(QList<RecognizerHint>& hints)
{
    bool found = false;
    for (RecognizerHint& hint : hints) {
        if (!isOrigin(hint, "onboard"))
            continue;
        mergeOffboardResults(hint);
        found = true;
    }
    return found;
}

void MessageDictationStrategy::mergeOffboardResults(RecognizerHint& hint)
{
    // Empty values are not merged, so an onboard slot keeps its content when the online reading
    // has nothing for it.
    if (!d->messageType.isEmpty())
        hint.values.insert(gen::RECOG_SLOT_Com_MessageType, d->messageType);
    if (!d->body.isEmpty())
        hint.values.insert(gen::RECOG_SLOT_Com_MessageBody, d->body);
}

void MessageDictationStrategy::removeOffboardOrigin(QList<RecognizerHint>& hints)
{
    for (int i = 0; i < hints.size(); ++i) {
        if (isOrigin(hints.at(i), "offboard")) {
            // Returning at once keeps the loop from continuing with shifted indexes.
            hints.removeAt(i);
            return;
        }
    }
}

bool MessageDictationStrategy::processDictatedText(RecognizerIntent& intent)
{
    // The orthography must be saved before it is overwritten below, since the file is written from
    // the kept copy.
    d->utterance = intent.orthography;
    if (d->utterance.isEmpty() || intent.hints.isEmpty()) {
        qCWarning(lcKovContext) << "invalid recognizer result, failed to process the dictated text";
        return false;
    }
    intent.orthography = Dummy;
    // Only the hint's text is replaced; d->body keeps the real body for the file.
    if (!d->body.isEmpty())
        intent.hints.first().values.insert(gen::RECOG_SLOT_Com_MessageBody, Dummy);
    return writeDictatedTextToJsonFile();
}

bool MessageDictationStrategy::processWordCorrectionResults(QList<RecognizerHint>& hints)
{
    // Only the first hint is looked at: an online hint in second place does not count, and the
    // hints then stay as they are.
    if (hints.isEmpty() || !isOrigin(hints.first(), "offboard"))
        return false;
    const QString wordList = hints.first().values.take(gen::RECOG_SLOT_Com_Message_Wording_Alt);
    while (hints.size() > 1)
        hints.removeLast();
    return writeWordListToJsonFile(WordListFile, wordList);
}

bool MessageDictationStrategy::writeDictatedTextToJsonFile()
{
    QFile file(Kov::platformPath(DictatedTextFile));
    Kov::makeFolderFor(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to open file for writing the dictated text:" << file.fileName();
        return false;
    }
    // The body's key is the slot's name as literal text, so renaming the constant would not change
    // the file format.
    const QJsonObject text{{QStringLiteral("Utterance"), d->utterance},
                           {QStringLiteral("RECOG_SLOT_Com_MessageBody"), d->body}};
    const QByteArray bytes = QJsonDocument(text).toJson(QJsonDocument::Indented);
    // QFile buffers its output, so a full byte count alone does not prove the data reached the
    // file; the flush must succeed as well.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to write the dictated text:" << file.fileName();
        return false;
    }
    qCDebug(lcKovContext) << Q_FUNC_INFO << file.fileName() << " is generated.";
    return true;
}

bool MessageDictationStrategy::writeWordListToJsonFile(const QString& path, const QString& content)
{
    QFile file(Kov::platformPath(path));
    Kov::makeFolderFor(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to open file for writing the message dictation work list:"
                   << file.fileName();
        return false;
    }
    // Recorded once opened, as truncation has already discarded the older content. The file
    // therefore counts as current even if the write below fails.
    d->writtenFiles.insert(path);
    // Stays false for empty content: the file is left with 0 bytes and the caller gets false. An
    // empty JSON array is not empty content, because it is serialised as brackets.
    bool written = false;
    if (!content.isEmpty()) {
        const QByteArray bytes = content.toUtf8();
        written = file.write(bytes) == bytes.size();
        if (!written)
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to write the message dictation word list:" << file.fileName();
    }
    // flush() stands first so that it runs even after a failed write.
    written = file.flush() && written;
    file.close();
    if (written)
        qCDebug(lcKovContext) << Q_FUNC_INFO << file.fileName() << " is generated.";
    return written;
}

void MessageDictationStrategy::resetValue()
{
    d->utterance.clear();
    d->body.clear();
    d->messageType.clear();
}
