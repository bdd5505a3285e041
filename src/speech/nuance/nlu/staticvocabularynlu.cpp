#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/ecowritereport_p.h"
#include "speech/nuance/nlu/private/nluabortkinds_p.h"
#include "speech/nuance/nlu/private/nluqueuebackend_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"
#include "speech/dialogspecgen.h"
#include "speech/private/logging_p.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace NluQueueBackend;

namespace {

// Read once when the library is loaded; an unset variable leaves the installed default, which is
// resolved at each use so that a relocated platform root applies.
const Kov::NeverDestroyed<QString> speechDataDirectoryVariable(qEnvironmentVariableIsSet("HMI_SPEECH_DIR")
                                                                  ? QString::fromUtf8(qgetenv("HMI_SPEECH_DIR"))
                                                                  : QString());

struct StaticVocabularyOfIntent
{
    gen::NluIntent intent;
    StaticVocabularyType type;
};

constexpr StaticVocabularyOfIntent staticVocabularyTypeByIntent[] = {
    {gen::INTENT_Car_ShowMenu, StaticVocabulary_CarMenu},
    {gen::INTENT_Apps_ShowMenu, StaticVocabulary_AppMenu},
    {gen::INTENT_Phone_ShowMenu, StaticVocabulary_ComMenu},
    {gen::INTENT_Car_ShowManualTopicSlot, StaticVocabulary_CarManualTopic},
    {gen::INTENT_Car_OutOfAction_Action_On, StaticVocabulary_CarOutOfAction},
    {gen::INTENT_Ent_ShowMenu, StaticVocabulary_EntMenu},
    {gen::INTENT_Nav_MapContent_On, StaticVocabulary_NavMapContent},
    {gen::INTENT_Nav_DestinationOptions, StaticVocabulary_NavFinespec},
    {gen::INTENT_Nav_MapControlBar, StaticVocabulary_NavMapControlBar},
    {gen::INTENT_Nav_MapAutoScale_On, StaticVocabulary_NavMapOption},
    {gen::INTENT_Nav_ShowMenu, StaticVocabulary_NavMenu},
    {gen::INTENT_Nav_Route_Criteria_On, StaticVocabulary_NavRouteCriteria},
    {gen::INTENT_Nav_Route_Type, StaticVocabulary_NavRouteType},
    {gen::INTENT_Nav_Splitscreen_Content, StaticVocabulary_NavSplitscreenContent},
    {gen::INTENT_Nav_Splitscreen_MapOption_On, StaticVocabulary_NavSplitscreenMapOption},
    {gen::INTENT_Nav_TrafficInfo, StaticVocabulary_NavTrafficInfo},
};

// Numbers in the file are ids: truncated towards zero, negative as 0, kept as their low 16 bits.
quint16 toId(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || number <= 0)
        return 0;
    // fmod is exact, so this is the low 16 bits of the integer part however large it is.
    return quint16(std::fmod(std::trunc(number), 65536.0));
}

QString stringOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

QStringList textsOf(const QJsonValue& vocabulary, const QString& brand)
{
    if (vocabulary.isString())
        return {vocabulary.toString()};

    const QJsonObject byBrand = vocabulary.toObject();
    // keys() is in ascending order: the first name that matches the brand wins.
    QString member = QStringLiteral("ALL");
    const QStringList names = byBrand.keys();
    for (const QString& name : names) {
        if (name.compare(brand, Qt::CaseInsensitive) == 0) {
            member = name;
            break;
        }
    }

    const QJsonValue chosen = byBrand.value(member);
    if (!chosen.isArray())
        return {stringOf(chosen)};
    QStringList texts;
    const QJsonArray array = chosen.toArray();
    for (const QJsonValue& element : array)
        texts.append(stringOf(element));
    return texts;
}

nuance_natp_Static_Vocab_Type_enum_ engineType(StaticVocabularyType type)
{
    return NluTypes::staticVocabularyTypes.value(type, nuance_natp_Static_Vocab_Type_enum_(0));
}

} // namespace

StaticVocabularyNluPrivate::StaticVocabularyNluPrivate()
    : QObject(nullptr)
{
}

StaticVocabularyNluPrivate::~StaticVocabularyNluPrivate()
{
    detach(this, q, m_service);
    countPending(m_pendingCounted, false, m_service);
}

void StaticVocabularyNluPrivate::initialize()
{
    // Direct: a state change reported with an answer must find the file still in flight, so that
    // the answer alone decides what is sent next.
    m_service = attach(q, this, &StaticVocabularyNluPrivate::resumeLoading, retry, Qt::AutoConnection);
    connect(m_service, &NluServiceManager::staticVocabulariesChanged, this,
            &StaticVocabularyNluPrivate::checkResult);
    connect(m_service, &NluServiceManager::aborted, this, &StaticVocabularyNluPrivate::checkAborted);
    connect(q, &StaticVocabulary::enabledChanged, this, &StaticVocabularyNluPrivate::updatePending);
    // A batch that waited for another upload's answer goes once that answer is in.
    // Another upload's answer (a host's own, a phonetized playlist) ends the activity before it is
    // handed out: a batch sent from that state change would take the answer for its own.
    connect(m_service, &NluServiceManager::activityFinished, this, [this](NluServiceManager::ActivityFlag flag) {
        if (flag != NluServiceManager::StaticVocabulariesChanging || current.state == 2)
            return;
        m_foreignAnswerDue = true;
        QMetaObject::invokeMethod(this, [this] {
            if (takeWaitingBatch())
                postLoad();
        }, Qt::QueuedConnection);
    });
    connect(m_service, &NluServiceManager::activityFlagsChanged, this, [this] {
        if (m_waitingForChannel && (m_service->activityFlags() & NluServiceManager::StaticVocabulariesChanging) == 0) {
            m_waitingForChannel = false;
            postLoad();
        }
    });
}

QString StaticVocabularyNluPrivate::speechDataDirectory()
{
    if (!speechDataDirectoryVariable->isNull())
        return *speechDataDirectoryVariable;
    return Kov::platformPath(QStringLiteral("/opt/hmi/data/ro/common/speech"));
}

QString StaticVocabularyNluPrivate::vocabularyFilePath(const QString& directory, Language language)
{
    return directory + QDir::separator() + QStringLiteral("staticvocab_")
        + QString::fromLatin1(convertLanguageIdToIso(language)) + QStringLiteral(".json");
}

StaticVocabularyType StaticVocabularyNluPrivate::staticVocabularyType(int intentId)
{
    for (const StaticVocabularyOfIntent& entry : staticVocabularyTypeByIntent) {
        if (entry.intent == intentId)
            return entry.type;
    }
    return StaticVocabulary_None;
}

StaticVocabularyNluPrivate::Vocabularies
StaticVocabularyNluPrivate::parseStaticVocabularies(const QJsonDocument& document, const QString& brand)
{
    Vocabularies result;
    const QJsonArray intents = document.array();
    for (const QJsonValue& element : intents) {
        if (!element.isObject())
            continue;
        const QJsonObject intent = element.toObject();
        if (!intent.contains(QLatin1String("intent")) || !intent.contains(QLatin1String("slot")))
            continue;

        QMultiHash<quint16, QString> texts;
        const QJsonArray entries = intent.value(QLatin1String("slot")).toArray();
        for (const QJsonValue& entryValue : entries) {
            const QJsonObject entry = entryValue.toObject();
            if (!entry.contains(QLatin1String("key")) || !entry.contains(QLatin1String("vocabulary")))
                continue;
            const quint16 entryId = toId(entry.value(QLatin1String("key")));
            const QStringList entryTexts = textsOf(entry.value(QLatin1String("vocabulary")), brand);
            for (const QString& text : entryTexts)
                texts.insert(entryId, text);
        }
        // A later element of the same intent replaces the earlier one.
        result.insert(toId(intent.value(QLatin1String("intent"))), texts);
    }
    return result;
}

void StaticVocabularyNluPrivate::extractStaticVocabularies(const QString& directory, Language language)
{
    if (language == Language_00_00 || language == Language_None)
        return;
    staticVocabularies.clear();
    extractedLanguage = language;
    const QString path = vocabularyFilePath(directory, language);
    if (!QFileInfo::exists(path)) {
        // The platform installs the file with its speech data; a host on a PC has to provide it.
        qCWarning(lcKovSpeech).noquote()
            << Q_FUNC_INFO << path
            << "does not exist: the platform installs the static vocabulary texts of each recognizer "
               "language there. On a PC, create it (a JSON array of intents and their texts; [] for "
               "none, see \"Static vocabulary texts\" in the integration guide) or set HMI_SPEECH_DIR "
               "to a folder that holds it. Until then the recognizer knows no menu names of"
            << convertLanguageIdToIso(language);
        return;
    }
    const QJsonDocument document = JsonFile::loadDocument(path);
    if (!document.isNull())
        staticVocabularies = parseStaticVocabularies(document, brand);
}

bool StaticVocabularyNluPrivate::generateEcoFileForRadioGenres(VocabularyDataFile& file)
{
    EcoWriteReport report; // one fault, one message: this one, with the writer's reason
    const QString path = EcoFileParser::writeRadioGenreEcoFile(DialogSpec::stationGenreNames());
    if (path.isEmpty()) {
        qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unable to write the radio genre vocabulary:"
                                         << report.text();
        return false;
    }
    file.append(engineType(StaticVocabulary_RadioGenre), path.toLatin1(), FileType_Eco, UpdateAction_FullUpdate);
    return true;
}

bool StaticVocabularyNluPrivate::generateEcoFilesForStaticVocabularies(VocabularyDataFile& file, bool mandatory)
{
    bool written = true;
    // Ascending intent ids, so that the batch does not depend on the hash's order.
    QList<quint16> intentIds = staticVocabularies.keys();
    std::sort(intentIds.begin(), intentIds.end());
    for (quint16 intentId : qAsConst(intentIds)) {
        const QMultiHash<quint16, QString>& texts = staticVocabularies[intentId];
        if (texts.isEmpty())
            continue;
        const StaticVocabularyType type = staticVocabularyType(intentId);
        if (type == StaticVocabulary_None)
            continue;
        if (mandatory == (type == StaticVocabulary_CarManualTopic))
            continue;
        EcoWriteReport report;
        const QString path = EcoFileParser::writeStaticVocabularyEcoFile(extractedLanguage, intentId, texts);
        if (path.isEmpty()) {
            qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unable to write the vocabulary of intent" << intentId
                                             << report.text();
            written = false;
            continue;
        }
        file.append(engineType(type), path.toLatin1(), FileType_Eco, UpdateAction_FullUpdate);
    }
    return written;
}

void StaticVocabularyNluPrivate::loadMandatoryVocabularies()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    VocabularyDataFile file;
    bool written = generateEcoFileForRadioGenres(file);
    extractStaticVocabularies(speechDataDirectory(), m_service->recognizerLanguage());
    written = generateEcoFilesForStaticVocabularies(file, true) && written;
    // Once: every pass while preparing comes here again.
    connect(q, &StaticVocabulary::finished, this, &StaticVocabularyNluPrivate::loadOptionalVocabularies,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (file.entries.isEmpty()) {
        // Not one mandatory file could be written. The service leaves Preparing only with the
        // answer to a static upload: the empty batch is sent all the same, so that it goes on to
        // Available with what the server has, instead of waiting for ever.
        qCWarning(lcKovSpeech) << Q_FUNC_INFO
                               << "No mandatory vocabulary could be written; the speech service goes on without them";
        queue.prepend(file);
        updatePending();
        postLoad();
    } else {
        add(file, true);
    }
    q->enable();
    if (!written)
        emit q->error(StaticVocabulary::LoadFailed);
}

void StaticVocabularyNluPrivate::loadOptionalVocabularies()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    disconnect(q, &StaticVocabulary::finished, this, &StaticVocabularyNluPrivate::loadOptionalVocabularies);
    VocabularyDataFile file;
    generateEcoFilesForStaticVocabularies(file, false);
    // A language whose texts name no owner's-manual topics has no optional vocabulary: nothing to
    // load, and nothing wrong.
    if (file.entries.isEmpty()) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Vocabulary is empty";
        return;
    }
    add(file, false);
}

void StaticVocabularyNluPrivate::add(const QString& filePath, StaticVocabularyType type, FileType fileType,
                                     UpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << filePath << type << fileType << action;
    VocabularyDataFile file;
    file.append(engineType(type), filePath.toLatin1(), fileType, action);
    add(file, false);
}

void StaticVocabularyNluPrivate::add(const VocabularyDataFile& file, bool prepend)
{
    if (file.entries.isEmpty()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Vocabulary is empty";
        return;
    }
    if (prepend)
        queue.prepend(file);
    else
        queue.enqueue(file);
    updatePending();
    postLoad();
}

void StaticVocabularyNluPrivate::resumeLoading()
{
    const NluServiceManager::State state = m_service->state();
    // Refusals back off only while preparing.
    if (state != NluServiceManager::Preparing)
        retry.reset();
    if (state == NluServiceManager::Available)
        load();
    else if (state == NluServiceManager::Preparing)
        loadMandatoryVocabularies();
}

NluStatus StaticVocabularyNluPrivate::loadVocabulary(const VocabularyDataFile& file)
{
    m_service->setStaticVocabularies(engineVocabularies<nuance_natp_Static_Vocab_Type_enum_>(file));
    return m_service->updateStaticVocabularies();
}

void StaticVocabularyNluPrivate::load()
{
    if (!enabled || queue.isEmpty() || current.state == 2)
        return;
    // Backing off after a refusal; the timer resumes loading.
    if (retry.isWaiting())
        return;
    if (!m_service->isAvailable(NluServiceManager::Idle) && !m_service->isPreparing())
        return;
    // Another upload's answer is due (a host's own, or a phonetized playlist): this batch waits
    // for it, so that each answer is taken by the upload it belongs to.
    if (m_foreignAnswerDue || (m_service->activityFlags() & NluServiceManager::StaticVocabulariesChanging) != 0) {
        m_waitingForChannel = true;
        return;
    }

    VocabularyDataFile file = queue.dequeue();
    takeBatch(file);

    const bool preparing = m_service->isPreparing();
    switch (replyTo(loadVocabulary(file))) {
    case Reply::Accepted:
        file.state = 2;
        current = file;
        retry.accepted();
        break;
    case Reply::Refused:
        queue.enqueue(file);
        break;
    case Reply::Failed: {
        // A handler of error() may delete the vocabulary.
        const QPointer<StaticVocabularyNluPrivate> alive(this);
        if (preparing && m_service->isPreparing()) {
            // The retry regenerates the mandatory files; the error comes once, after the burst.
            if (!retry.refused()) {
                qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Refused, retried:" << file.entries;
            } else {
                reportError(StaticVocabulary::LoadFailed,
                            QStringLiteral("The speech server keeps refusing the vocabulary files %1; they are "
                                           "tried again after a pause")
                                .arg(fileNames(file)));
            }
            if (!alive)
                return;
            break;
        }
        reportError(StaticVocabulary::LoadFailed,
                    QStringLiteral("The speech server refused to load the vocabulary files %1; they were dropped")
                        .arg(fileNames(file)));
        if (!alive)
            return;
        resumeLoading();
        break;
    }
    }
    updateActive();
}

bool StaticVocabularyNluPrivate::takeWaitingBatch()
{
    m_foreignAnswerDue = false;
    const bool waiting = m_waitingForChannel;
    m_waitingForChannel = false;
    return waiting;
}

void StaticVocabularyNluPrivate::checkResult(NluStatus result, QList<NluStaticVocabularyType> loadedTypes)
{
    if (current.state != 2) {
        // Another upload's answer (a host's own, a phonetized playlist): nothing of ours.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Result of another upload ignored:" << loadedTypes;
        // A batch that waited for it goes now, as it would after an answer of its own.
        if (takeWaitingBatch())
            load();
        return;
    }

    bool queueEmpty = queue.isEmpty();
    VocabularyDataFile file = current;
    // The files the server did not load, tried once more as a full update already: dropped.
    QVector<VocabularyData> dropped;
    switch (result) {
    case StatusOk: {
        QVector<VocabularyData> loaded;
        QVector<VocabularyData> failed;
        const QVector<NluStaticVocabularyType> held = heldUnchanged(file);
        for (VocabularyData entry : qAsConst(file.entries)) {
            const NluStaticVocabularyType type = NluStaticVocabularyType(entry.type);
            if (loadedTypes.contains(type) || held.contains(type)) {
                loaded.append(entry);
            } else {
                if (entry.updateAction != UpdateAction_Unload)
                    entry.updateAction = UpdateAction_FullUpdate;
                failed.append(entry);
            }
        }
        file.entries = loaded;
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Loaded:" << loaded;
        m_service->updateChecksums(file);
        if (!failed.isEmpty()) {
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Some vocabularies failed:" << failed;
            if (!file.fullUpdateRetried) {
                qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Retrying to load with Full Update";
                file.entries = failed;
                file.state = 1;
                file.fullUpdateRetried = true;
                queue.enqueue(file);
                m_service->cleanupChecksums(file);
                queueEmpty = false;
            } else {
                dropped = failed;
            }
        }
        break;
    }
    case StatusFailed:
    case StatusInvalid:
    case StatusPartial:
        // Retried once as a full update; files that still fail are reported (and logged) below.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Failed to load:" << file.entries << "with status" << result;
        m_service->cleanupChecksums(file);
        if (!file.fullUpdateRetried) {
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Retrying to load with Full Update";
            for (VocabularyData& entry : file.entries) {
                if (entry.updateAction != UpdateAction_Unload)
                    entry.updateAction = UpdateAction_FullUpdate;
            }
            file.state = 1;
            file.fullUpdateRetried = true;
            queue.enqueue(file);
            queueEmpty = false;
        } else {
            dropped = file.entries;
        }
        break;
    default:
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Aborted:" << file.entries;
        file.state = 1;
        queue.enqueue(file);
        queueEmpty = true;
        break;
    }

    if (!dropped.isEmpty()) {
        // Heard before the queue goes on or reports its end; a handler may delete the vocabulary.
        current.clear();
        updateActive();
        const QPointer<StaticVocabularyNluPrivate> alive(this);
        reportError(StaticVocabulary::NotLoaded,
                    QStringLiteral("The speech server did not load the vocabulary files %1, also as a full update; "
                                   "their words are not heard")
                        .arg(fileNames(dropped)));
        if (!alive)
            return;
    }
    finishBatch(*this, result, queueEmpty);
}

QVector<NluStaticVocabularyType> StaticVocabularyNluPrivate::heldUnchanged(const VocabularyDataFile& file) const
{
    // The service leaves out of an upload the files the server holds unchanged, and the server's
    // answer names only what was sent: those left out are loaded all the same.
    NluStaticVocabularies list = engineVocabularies<nuance_natp_Static_Vocab_Type_enum_>(file);
    NluServiceVocabularies::ChecksumCache cache;
    return NluServiceManagerPrivate::get(m_service)->vocabularies.skipLoadedStaticFiles(list, cache);
}

bool StaticVocabularyNluPrivate::tryToAbort()
{
    if ((m_service->activityFlags() & NluServiceManager::StaticVocabulariesChanging) == 0 || current.state != 2)
        return false;
    const NluStatus status = m_service->abortLoadStaticVocabulary();
    return status == StatusOk || status == StatusIgnored;
}

void StaticVocabularyNluPrivate::checkAborted(NluStatus result, NluType type)
{
    if (type == NluAbortKind::StaticVocabulary || type == NluAbortKind::All)
        emit q->aborted(result == StatusOk);
}

void StaticVocabularyNluPrivate::updateActive()
{
    if (setActive(active, current.state == 2))
        emit q->activeChanged();
    updatePending();
}

void StaticVocabularyNluPrivate::updatePending()
{
    countPending(m_pendingCounted, enabled && (!queue.isEmpty() || current.state == 2), m_service);
}
