#include "speech/nuance/nlu/private/recognizernlu_p.h"

#include "speech/dialogspec.h"
#include "speech/dialogspecgen.h"
#include "speech/dynamicvocabulary.h"
#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/nuance/nlu/nlutransitions.h"
#include "speech/nuance/nlu/recognizerresultparser.h"
#include "speech/staticvocabulary.h"

#include "core/platformpath.h"
#include "speech/private/logging_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSignalTransition>
#include <QState>
#include <QVector>

#include <algorithm>

namespace {

// The service's activities of the recognizer's requests.
const uint RequestActivities =
    NluServiceManager::Recognizing | NluServiceManager::Dictating | NluServiceManager::Recording;

// The abort kinds whose confirmation the recognizer passes on to the host.
bool isWatchedAbortKind(int kind)
{
    switch (kind) {
    case 1:  // address-book phonetization
    case 2:  // general abort
    case 3:  // dictation
    case 5:  // media-library phonetization
    case 6:  // navigation vocabulary loading
    case 9:
    case 10: // recognition
    case 11: // recording
        return true;
    default:
        return false;
    }
}

// The kinds of the recognizer's own aborts.
bool isOwnAbortKind(int kind)
{
    return kind == nuance_natp_FB_DICTATION_RECOG || kind == nuance_natp_FB_RECOG || kind == nuance_natp_FB_RECORD_AUDIO;
}

// The kinds of abort that end the recognizer's request: its own, and the service's general abort.
bool endsRequest(int kind)
{
    return isOwnAbortKind(kind) || kind == nuance_natp_FB_ALL;
}

// Leads into Aborting only while an abort that ends the recognizer's activity runs (an abort of
// its kind of request, or the service's general abort): the service's Aborting flag is shared by
// every abort (phonetization, navigation vocabularies, ...), and following a foreign one would
// drop this recognizer's result.
class OwnAbortTransition : public BusyStateTransition
{
public:
    explicit OwnAbortTransition(RecognizerNluPrivate* d)
        : BusyStateTransition(NluServiceManager::Aborting)
        , m_d(d)
    {
    }

protected:
    bool eventTest(QEvent* event) override
    {
        return m_d && BusyStateTransition::eventTest(event) && m_d->isOwnAbortRunning();
    }

private:
    // The machine may outlive the recognizer by a step (see RecognizerNluPrivate::machine).
    QPointer<RecognizerNluPrivate> m_d;
};

QAbstractTransition* ownAbortTransition(QState* target, RecognizerNluPrivate* d)
{
    auto* transition = new OwnAbortTransition(d);
    transition->setTargetState(target);
    return transition;
}

// Why an abort failed, for errorString.
QString abortFailedText(NluStatus status, NluType kind)
{
    QString why;
    QDebug(&why).nospace() << "The speech server reports that the abort (kind " << int(kind)
                           << ") failed with status " << status;
    return why;
}

} // namespace

RecognizerNluPrivate::RecognizerNluPrivate()
    : QObject(nullptr)
    , machine(new QStateMachine)
{
}

RecognizerNluPrivate::~RecognizerNluPrivate()
{
    // Nothing the service says reaches this recognizer any more, its machine included.
    machine->stop();
    if (service) {
        QObject::disconnect(service, nullptr, this, nullptr);
        // A request of ours still runs: its outcome is nobody's now, and no other recognizer may
        // report it as its own.
        const uint running = service->activityFlags() & RequestActivities;
        if (ownsRequest && running) {
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Deleted while its request runs; its outcome will be dropped";
            NluServiceManagerPrivate::get(service)->results.abandon(running);
        }
    }
    if (stateWrites > 0) {
        // The machine is inside its own step: it ends that step, stops and goes later. Its
        // transitions on this recognizer's signals go now, while their senders still live.
        for (QState* s : machine->findChildren<QState*>()) {
            for (QAbstractTransition* transition : s->transitions()) {
                const auto* onSignal = qobject_cast<QSignalTransition*>(transition);
                if (onSignal && (onSignal->senderObject() == q || onSignal->senderObject() == this)) {
                    s->removeTransition(transition); // which hands it back to us
                    transition->deleteLater();
                }
            }
        }
        machine->deleteLater();
    } else {
        delete machine;
    }
}

void RecognizerNluPrivate::setState(Recognizer::State newState)
{
    const QPointer<RecognizerNluPrivate> alive(this);
    ++stateWrites;
    RecognizerPrivate::setState(newState);
    if (alive)
        --stateWrites;
}

void RecognizerNluPrivate::initialize()
{
    service = NluServiceManager::instance();
    language = service->recognizerLanguage();
    initializeStateMachine();
    initializeAvailableLanguages();

    connect(service, &NluServiceManager::recognitionFinished, this, &RecognizerNluPrivate::parseRecognitionResults);
    connect(service, &NluServiceManager::recordingFinished, this, &RecognizerNluPrivate::createRecordingResult);
    connect(service, &NluServiceManager::recognizerLanguageChanged, this, &RecognizerNluPrivate::updateLanguage);
    connect(service, &NluServiceManager::aborted, this, &RecognizerNluPrivate::notifyAborted);
    connect(service, &NluServiceManager::soundLevelChanged, this, [this](int level) {
        // Every report is passed on, as before; the property holds it first.
        soundLevel = level;
        emit q->soundLevelChanged(level);
    });
    connect(service, &NluServiceManager::navigationFilterChanged, q, &Recognizer::navigationFilterChanged);
    connect(service, &NluServiceManager::stateChanged, this, [this] { updateReady(); });

    if (!service->isConnected()) {
        service->setOffboardAddress(offboardAddress);
        service->connectToServer();
    }
}

void RecognizerNluPrivate::initializeStateMachine()
{
    auto* unavailable = new QState(machine);
    auto* loading = new QState(machine);
    auto* ready = new QState(machine);
    auto* starting = new QState(machine);
    auto* listening = new QState(machine);
    auto* speechDetected = new QState(machine);
    auto* processing = new QState(machine);
    auto* aborting = new QState(machine);

    const auto assign = [this](QState* s, Recognizer::State value) {
        s->assignProperty(this, "state", QVariant::fromValue(value));
    };
    assign(unavailable, Recognizer::Initializing);
    assign(loading, Recognizer::Initializing);
    assign(ready, Recognizer::Idle);
    assign(starting, Recognizer::Idle);
    assign(listening, Recognizer::Listening);
    assign(speechDetected, Recognizer::SpeechDetected);
    assign(processing, Recognizer::Processing);
    assign(aborting, Recognizer::Aborting);

    // The host may start again from the slot of finished(), which can run before the machine
    // leaves the finished request: then the new request runs already when Ready is entered.
    connect(ready, &QState::entered, this, [this] {
        if (service->activityFlags() & RequestActivities)
            emit requestStarted();
    });
    // Entered only from a running request: that request now ends with aborted().
    connect(aborting, &QState::entered, this, [this] {
        abortingRequest = true;
        abortedOutcomeCame = false;
    });

    unavailable->addTransition(NluStateTransition::create(loading, NluServiceManager::Preparing));
    unavailable->addTransition(NluStateTransition::create(ready, NluServiceManager::Available));
    loading->addTransition(NluStateTransition::create(ready, NluServiceManager::Available));

    ready->addTransition(BusyStateTransition::create(starting, NluServiceManager::Recognizing));
    ready->addTransition(BusyStateTransition::create(starting, NluServiceManager::Dictating));
    ready->addTransition(BusyStateTransition::create(starting, NluServiceManager::Recording));
    ready->addTransition(this, &RecognizerNluPrivate::requestStarted, starting);
    ready->addTransition(NluStateTransition::create(unavailable, NluServiceManager::Disconnecting));
    ready->addTransition(BusyStateTransition::create(unavailable, NluServiceManager::RecognizerLanguageChanging));
    ready->addTransition(BusyStateTransition::create(unavailable, NluServiceManager::PrompterLanguageChanging));

    // A request can be aborted in each state it passes through, Processing included: the server
    // still ends it with an outcome then, which is dropped.
    for (QState* running : {starting, listening, speechDetected, processing}) {
        running->addTransition(ownAbortTransition(aborting, this));
        running->addTransition(this, &RecognizerNluPrivate::abortRequested, aborting);
    }

    starting->addTransition(RecognitionStateTransition::create(listening, nuance_natp_SIGNAL_STATE_RECOG_START));
    listening->addTransition(
        RecognitionStateTransition::create(speechDetected, nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
    listening->addTransition(RecognitionStateTransition::create(processing, nuance_natp_SIGNAL_STATE_RECOG_END));
    speechDetected->addTransition(RecognitionStateTransition::create(processing, nuance_natp_SIGNAL_STATE_RECOG_END));

    for (QState* running : {starting, listening, speechDetected, processing}) {
        running->addTransition(q, &Recognizer::finished, ready);
        running->addTransition(this, &RecognizerNluPrivate::outcomeDropped, ready);
    }

    aborting->addTransition(BusyStateTransition::create(ready, NluServiceManager::Idle));
    aborting->addTransition(this, &RecognizerNluPrivate::requestEnded, ready);
    aborting->addTransition(q, &Recognizer::aborted, ready);

    machine->setInitialState(service->isInitialized() ? ready : unavailable);
    machine->start();
    // A machine starts on the next turn of the event loop. Enter the initial state now, so that a
    // host that creates a recognizer and starts it at once finds it Idle and its machine
    // following that start, rather than entering Ready after the request went out.
    QCoreApplication::sendPostedEvents(machine, QEvent::MetaCall);
}

void RecognizerNluPrivate::initializeAvailableLanguages()
{
    availableLanguages.clear();
    // Ascending, not in the set's order, so that hosts see one order.
    availableLanguages = service->availableRecognizerLanguages().values();
    std::sort(availableLanguages.begin(), availableLanguages.end());
    emit q->availableLanguagesChanged();
}

void RecognizerNluPrivate::start(const QString& inputFilePath)
{
    Q_UNUSED(inputFilePath)
    startRecognition(QString(), TextPrompt, false);
}

void RecognizerNluPrivate::startWithPrompt(const QString& text, const PromptMode& mode, bool bargeIn)
{
    startRecognition(text, mode, bargeIn);
}

void RecognizerNluPrivate::startRecognition(const QString& text, const PromptMode& mode, bool bargeIn)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    // An aborted request whose end is still to come keeps the recognizer busy, although the
    // service may already take a new request beside the running abort.
    if (abortingRequest || !service->isAvailable(NluServiceManager::Recognizing)
        || !service->isAvailable(NluServiceManager::Dictating) || !service->isAvailable(NluServiceManager::Recording)) {
        QString why;
        if (abortingRequest) {
            why = QStringLiteral("Refused: the end of an aborted request is still to come");
        } else {
            QDebug(&why).nospace() << "Refused: the speech service is not available, state " << service->state()
                                   << " activities " << service->activityFlags();
            if (!service->isConnected())
                NluServiceManagerPrivate::get(service)->connection.warnMissingLanguage();
        }
        reportError(Q_FUNC_INFO, Recognizer::RecognitionFailed, why);
        return;
    }

    QVector<NluIntentGroup> groups;
    const auto& table = DialogSpec::intentGroupToNluIntentGroup();
    for (const Recognizer::RuleWithWeight& rule : qAsConst(rules)) {
        const auto found = table.find(rule.rule);
        if (found == table.end()) {
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unknown intent rule:" << rule.rule;
            continue;
        }
        groups.append(static_cast<NluIntentGroup>(found->second));
    }
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Active intent groups:" << rules;

    service->setIntentGroups(groups);
    dynamicVocabulary->updateDynamicVocabularies();

    thirdPartyRecording = groups.size() == 1 && groups.first() == nuance_natp_INTENT_GROUP_THIRDPARTY_SUBDIALOG;

    const NluPrompterType promptType = promptModeToNluType(mode);
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (groups.size() == 1 && groups.first() == nuance_natp_INTENT_GROUP_COM_OFFICE_DICTATION_RECORDING) {
        status = service->dictate(text, promptType, bargeIn);
    } else if (groups.size() == 1
               && (groups.first() == nuance_natp_INTENT_GROUP_NAVIGATION_POI_ONLINE
                   || groups.first() == nuance_natp_INTENT_GROUP_THIRDPARTY_SUBDIALOG)) {
        // The server writes the recording; the folder it goes to is ours to provide.
        const QString recording = Kov::platformPath(QStringLiteral("/dev/shmem/record_audio.pcm"));
        Kov::makeFolderFor(recording);
        status = service->recordAudio(recording, text, promptType, bargeIn);
    } else {
        status = service->recognize(nuance_natp_DIALOG_TYPE_COMMAND, true, bargeIn, text, promptType,
                                    recognitionMode == Recognizer::HybridMode, locationTracking);
    }
    if (status != nuance_natp_FB_STATUS_OK) {
        QString why;
        QDebug(&why).nospace() << "Refused by the speech service with status " << status;
        reportError(Q_FUNC_INFO, Recognizer::RecognitionFailed, why);
        return;
    }
    ownsRequest = true;
}

namespace {

// How many of the aborts whose confirmation the service still waits for end the recognizer's
// request.
int pendingRequestAborts(const NluServiceManager* service)
{
    const auto& kinds = NluServiceManagerPrivate::get(service)->results.pendingAbortKinds;
    return int(std::count_if(kinds.cbegin(), kinds.cend(), [](NluType kind) { return endsRequest(kind); }));
}

} // namespace

bool RecognizerNluPrivate::isOwnAbortRunning() const
{
    // Whoever asked for it: the service queues an abort's kind before it announces its flag.
    return service && pendingRequestAborts(service) > 0;
}

bool RecognizerNluPrivate::takeAbortedOutcome()
{
    if (!abortingRequest && state != Recognizer::Aborting)
        return false;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Outcome of an aborted request dropped";
    abortedOutcomeCame = true;
    endAbortedRequest();
    return true;
}

bool RecognizerNluPrivate::dropAbandonedOutcome()
{
    if (!NluServiceManagerPrivate::get(service)->results.isAnnouncingAbandoned())
        return false;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Outcome of a deleted recognizer's request dropped";
    emit outcomeDropped();
    return true;
}

bool RecognizerNluPrivate::isRequestRunning() const
{
    return abortingRequest || (service->activityFlags() & RequestActivities) != 0;
}

void RecognizerNluPrivate::endAbortedRequest()
{
    if (!abortingRequest || !abortedOutcomeCame || isOwnAbortRunning())
        return;
    abortingRequest = false;
    abortedOutcomeCame = false;
    ownsRequest = false;
    // The host may delete the recognizer from its slot of stateChanged().
    const QPointer<RecognizerNluPrivate> alive(this);
    emit requestEnded();
    if (alive)
        emit q->aborted();
}

void RecognizerNluPrivate::abort()
{
    const uint flags = service->activityFlags();
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (flags & NluServiceManager::Recognizing) {
        status = service->abortRecognize();
    } else if (flags & NluServiceManager::Dictating) {
        status = service->abortDictate();
    } else if (flags & NluServiceManager::Recording) {
        status = service->abortRecording();
    } else {
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed,
                    QStringLiteral("Nothing to abort: no recognition, dictation or recording runs"));
        return;
    }
    if (status != nuance_natp_FB_STATUS_OK) {
        QString why;
        QDebug(&why).nospace() << "The speech service refused the abort with status " << status;
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed, why);
        return;
    }
    emit abortRequested();
}

void RecognizerNluPrivate::stop()
{
    if (service->activityFlags() & NluServiceManager::Dictating)
        service->stopDictate();
}

void RecognizerNluPrivate::notifyAborted(NluStatus status, NluType kind)
{
    if (!isWatchedAbortKind(kind))
        return;
    if (endsRequest(kind)) {
        // An abort whose start the machine did not follow, because another abort held the
        // service's Aborting flag, ends the running request all the same.
        if (!abortingRequest && isRequestRunning())
            emit abortRequested();
        if (abortingRequest) {
            // The server may confirm the abort before it reports the aborted activity's end: the
            // request is over only once that end has come (and been dropped).
            if (status != nuance_natp_FB_STATUS_OK) {
                const QPointer<RecognizerNluPrivate> alive(this);
                reportError(Q_FUNC_INFO, Recognizer::AbortFailed, abortFailedText(status, kind));
                if (!alive)
                    return;
            }
            endAbortedRequest();
            return;
        }
    } else if (isRequestRunning()) {
        // It ended another user's activity; the host would take it for the end of its request.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Abort of another activity confirmed while a request runs:" << kind;
        return;
    }
    if (status != nuance_natp_FB_STATUS_OK) {
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed, abortFailedText(status, kind));
        return;
    }
    emit q->aborted();
}

void RecognizerNluPrivate::setLanguage(Language newLanguage)
{
    if (newLanguage == language)
        return;
    bool skipped = false;
    const NluStatus status = service->setRecognizerLanguage(newLanguage, skipped);
    if (status != nuance_natp_FB_STATUS_OK) {
        QString why;
        QDebug(&why).nospace() << "The speech service refused the language " << newLanguage << " with status "
                               << status;
        reportError(Q_FUNC_INFO, Recognizer::LanguageChangeFailed, why);
        return;
    }
    if (!skipped)
        return; // taken over in updateLanguage once the server has changed
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Language change skipped";
    language = newLanguage;
    emit q->languageChanged();
    if (!service->isConnected()) {
        service->setOffboardAddress(offboardAddress);
        service->connectToServer();
    }
}

void RecognizerNluPrivate::updateLanguage(NluStatus status)
{
    Q_UNUSED(status)
    const Language current = service->recognizerLanguage();
    if (current == language)
        return;
    language = current;
    emit q->languageChanged();

    // The server forgets the host's vocabularies with its language; register them again.
    const std::pair<const QString*, StaticVocabularyType> files[] = {
        {&appNamesFile, StaticVocabulary_AppName},
        {&mediaDeviceNamesFile, StaticVocabulary_EntMediaDevices},
        {&playlistsFile, StaticVocabulary_EntPlaylist},
        {&thirdPartyKeywordsFile, StaticVocabulary_ThirdPartyKeyword}};
    for (const auto& file : files) {
        if (!file.first->isEmpty())
            staticVocabulary->add(*file.first, file.second, FileType_Eco, UpdateAction_FullUpdate);
    }
}

void RecognizerNluPrivate::setDictationLanguage(Language newLanguage)
{
    if (dictationLanguage == newLanguage)
        return;
    dictationLanguage = newLanguage;
    service->setDictationLanguage(newLanguage);
    emit q->dictationLanguageChanged();
}

void RecognizerNluPrivate::updateStaticSlotVocabulary(const QString& writtenPath, StaticVocabularyType type,
                                                      bool unload, QString& storedPath, quint16 intentId)
{
    if (writtenPath.isEmpty()) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Cannot write the vocabulary file of intent" << intentId;
        // Nothing usable was written; the server keeps what it has and so does storedPath. An
        // unload needs no new content: it goes out under the name last loaded, which is then
        // forgotten so that a language change does not load it again.
        if (unload && !storedPath.isEmpty()) {
            staticVocabulary->add(storedPath, type, FileType_Eco, UpdateAction_Unload);
            storedPath.clear();
        }
        return;
    }
    storedPath = writtenPath;
    staticVocabulary->add(storedPath, type, FileType_Eco, unload ? UpdateAction_Unload : UpdateAction_FullUpdate);
    if (unload)
        storedPath.clear();
}

void RecognizerNluPrivate::activateDynamicSlot(quint16 intentId, const QList<Recognizer::DynamicSlot>& slotList)
{
    QHash<quint16, QString> entries;
    for (const Recognizer::DynamicSlot& dynamicSlot : slotList) {
        for (const Recognizer::DynamicRule& rule : dynamicSlot.rules) {
            if (!rule.texts.isEmpty())
                entries.insert(rule.id, rule.texts.first());
        }
    }
    const bool unload = entries.isEmpty();

    switch (intentId) {
    case gen::INTENT_Apps_StartApp:
        updateStaticSlotVocabulary(EcoFileParser::writeAppNamesEcoFile(intentId, entries), StaticVocabulary_AppName,
                                   unload, appNamesFile, intentId);
        break;
    case gen::INTENT_Ent_ShowMediaDevice:
        updateStaticSlotVocabulary(EcoFileParser::writeMediaDeviceNamesEcoFile(intentId, entries),
                                   StaticVocabulary_EntMediaDevices, unload, mediaDeviceNamesFile, intentId);
        break;
    case gen::INTENT_Ent_PlayListSlot:
        updateStaticSlotVocabulary(EcoFileParser::writePlaylistsEcoFile(intentId, entries),
                                   StaticVocabulary_EntPlaylist, unload, playlistsFile, intentId);
        break;
    default: {
        const bool correction = intentId == gen::INTENT_Mes_MessageWordSubstitute;
        const DynamicVocabularyType type = correction ? DynamicVocabulary_MesCorrection : DynamicVocabulary_Picklist;
        const QString path = correction ? EcoFileParser::writeMessageCorrectionEcoFile(entries)
                                        : EcoFileParser::writePickListEcoFile(entries);
        if (unload)
            dynamicVocabulary->remove(type);
        else if (path.isEmpty())
            qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Cannot write the vocabulary file of intent" << intentId;
        else
            dynamicVocabulary->add(path, type, FileType_Eco);
        break;
    }
    }
}

void RecognizerNluPrivate::loadThirdPartyKeywords(const QString& filePath)
{
    staticVocabulary->add(filePath, StaticVocabulary_ThirdPartyKeyword, FileType_Eco, UpdateAction_FullUpdate);
    thirdPartyKeywordsFile = filePath;
}

void RecognizerNluPrivate::setOffboardUserId(const QByteArray& userId)
{
    service->setOffboardUserId(userId);
}

void RecognizerNluPrivate::setOffboardAddress(const QUrl& url)
{
    RecognizerPrivate::setOffboardAddress(url);
    // At once, not only when this recognizer asks for a connection: the service reconnects on its
    // own after a loss, and the server takes the address when it next initialises.
    if (service)
        service->setOffboardAddress(url);
}

void RecognizerNluPrivate::setMediaFilter(const QHash<Recognizer::MediaFilterType, QList<quint32> >& filters)
{
    NluMediaFilter filter;
    // Ascending filter types: what the service gets does not depend on the hash's order.
    QList<Recognizer::MediaFilterType> types = filters.keys();
    std::sort(types.begin(), types.end());
    for (const Recognizer::MediaFilterType type : qAsConst(types)) {
        const QList<quint32> ids = filters.value(type);
        // The ids as "(1, 2)", written alike by every Qt version.
        QByteArray idList = "(";
        for (int i = 0; i < ids.size(); ++i)
            idList += (i > 0 ? ", " : "") + QByteArray::number(ids.at(i));
        idList += ')';
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << int(type) << idList.constData();
        const auto engineType =
            NluTypes::mediaFilterTypes.value(int(type), static_cast<nuance_natp_Media_Filter_ID_Type_enum_>(0));
        for (const quint32 id : ids)
            filter.append(QByteArray::number(id), engineType);
    }
    service->setMediaFilter(filter);
}

void RecognizerNluPrivate::setNavigationFullwordFilter(const QHash<quint16, QByteArray>& filters)
{
    NluNavigationFilter filter;
    // Ascending criteria: what the service gets does not depend on the hash's order.
    QList<quint16> criteria = filters.keys();
    std::sort(criteria.begin(), criteria.end());
    for (const quint16 criterion : qAsConst(criteria)) {
        const auto engineTypes = NluTypes::naviFilterTypes.values(criterion);
        for (const auto engineType : engineTypes)
            filter.append(filters.value(criterion), engineType);
    }
    service->setNavigationFullwordFilter(filter);
}

void RecognizerNluPrivate::setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId)
{
    service->setNavigationOneShotFilter(provinceId, cityId);
    navigationVocabulary->enable();
    navigationVocabulary->setNavigationOneShotFilter();
}

void RecognizerNluPrivate::writePersistentData()
{
    service->writePersistentData();
}

void RecognizerNluPrivate::parseRecognitionResults(NluStatus status, NluRecognizerError error,
                                                   const QByteArray& json)
{
    Q_UNUSED(status)
    if (takeAbortedOutcome())
        return; // an aborted recognition ends with aborted() alone
    if (dropAbandonedOutcome())
        return;
    // A server that could not hear says why (no audio, a microphone that did not open, a file it
    // cannot read): that is a failure the host must see as one, not as words it did not understand.
    // It ends the request while the server still listens, which is no surprise worth a message.
    const QString why = error == nuance_natp_RECOG_RESULT_FAILED ? RecognizerResultParser::failureReason(json)
                                                                 : QString();
    if (state != Recognizer::Processing && why.isEmpty())
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results for state" << state;

    RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
    RecognizerResult result;
    if (!RecognizerResultParser::convertRecognitionOutcome(int(error), json, type, result))
        return;
    if (why.isEmpty()) {
        reportFinished(type, result);
        return;
    }
    // The reason is there before finished(), and error() follows it, so that the request has
    // ended (the state machine is Ready) when a handler of error() starts the next one.
    const QPointer<Recognizer> alive(q);
    setErrorString(Q_FUNC_INFO, why);
    if (alive)
        reportFinished(type, result);
    if (alive)
        emit q->error(Recognizer::RecognitionFailed);
}

void RecognizerNluPrivate::createRecordingResult(NluStatus status, const QByteArray& data)
{
    if (takeAbortedOutcome()) {
        // An aborted recording ends with aborted() alone. The host may have started the next
        // request already, whose kind of recording stays.
        if (!(service->activityFlags() & NluServiceManager::Recording))
            thirdPartyRecording = false;
        return;
    }
    if (dropAbandonedOutcome()) {
        if (!(service->activityFlags() & NluServiceManager::Recording))
            thirdPartyRecording = false;
        return;
    }
    RecognizerResult result;
    const RecognizerResult::ResultType type =
        RecognizerResultParser::createRecordingResult(int(status), data, thirdPartyRecording, result);
    thirdPartyRecording = false;
    reportFinished(type, result);
}

bool RecognizerNluPrivate::isServiceAvailable() const
{
    return service && service->state() == NluServiceManager::Available;
}
