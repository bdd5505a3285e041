#include "speech/nuance/nlu/private/recognizernlu_p.h"

#include "speech/dialogspec.h"
#include "speech/dialogspecgen.h"
#include "speech/dynamicvocabulary.h"
#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/ecowritereport_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"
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
#include <array>

namespace {

// Why an abort failed, for errorString.
QString abortFailedText(NluStatus status, NluType kind)
{
    qCWarning(lcKovSpeech) << "abort of kind" << int(kind) << "failed with status" << status;
    return QStringLiteral("The speech server could not abort the request");
}

// A language as a person reads it: its code, or its number when it has none.
QString languageText(Language language)
{
    const QByteArray iso = convertLanguageIdToIso(language);
    return iso.isEmpty() ? QStringLiteral("number %1").arg(int(language)) : QString::fromLatin1(iso);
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
        request.abandon(service);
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
    connect(service, &NluServiceManager::availableLanguagesChanged, this,
            &RecognizerNluPrivate::initializeAvailableLanguages);
    connect(service, &NluServiceManager::recognizerLanguageRefused, this,
            [this](NluStatus, Language refused) { refuseLanguage(refused); });
    connect(service, &NluServiceManager::aborted, this, &RecognizerNluPrivate::notifyAborted);
    connect(service, &NluServiceManager::soundLevelChanged, this, [this](int level) {
        // Every report is passed on, as before; the property holds it first.
        soundLevel = level;
        emit q->soundLevelChanged(level);
    });
    connect(service, &NluServiceManager::navigationFilterChanged, q, &Recognizer::navigationFilterChanged);
    // The host's own vocabularies (application names, playlists, keywords, navigation data) go
    // through these queues: a file the server refuses or does not load is the recognizer's error too.
    connect(staticVocabulary, &StaticVocabulary::error, this,
            [this] { reportVocabularyFailure(staticVocabulary->errorString()); });
    connect(navigationVocabulary, &NavigationVocabulary::error, this,
            [this] { reportVocabularyFailure(navigationVocabulary->errorString()); });
    connect(service, &NluServiceManager::stateChanged, this, [this] { updateReady(); });

    if (!service->isConnected()) {
        service->setOffboardAddress(offboardAddress);
        service->connectToServer();
    }
}

void RecognizerNluPrivate::initializeStateMachine()
{
    using Request = RecognizerRequest;
    std::array<QState*, Request::StateCount> states{};
    for (int i = 0; i < Request::StateCount; ++i) {
        states[size_t(i)] = new QState(machine);
        states[size_t(i)]->assignProperty(this, "state",
                                          QVariant::fromValue(Request::writtenState(Request::MachineState(i))));
    }
    for (const Request::Transition& row : Request::transitions()) {
        if (QAbstractTransition* onService = Request::serviceTransition(row, states[row.to], this, service))
            states[row.from]->addTransition(onService);
        else
            addSignalTransition(states[row.from], row.on, states[row.to]);
    }

    // The host may start again from the slot of finished(), which can run before the machine
    // leaves the finished request: then the new request runs already when Ready is entered.
    connect(states[Request::Ready], &QState::entered, this, [this] {
        if (service->activityFlags() & RecognizerRequest::requestActivities())
            emit requestStarted();
    });
    // Entered only from a running request: that request now ends with aborted().
    connect(states[Request::Aborting], &QState::entered, this, [this] { request.abortStarted(); });

    machine->setInitialState(service->isInitialized() ? states[Request::Ready] : states[Request::Unavailable]);
    machine->start();
    // A machine starts on the next turn of the event loop. Enter the initial state now, so that a
    // host that creates a recognizer and starts it at once finds it Idle and its machine
    // following that start, rather than entering Ready after the request went out.
    QCoreApplication::sendPostedEvents(machine, QEvent::MetaCall);
}

void RecognizerNluPrivate::addSignalTransition(QState* from, RecognizerRequest::On on, QState* to)
{
    using On = RecognizerRequest::On;
    switch (on) {
    case On::AbortAsked:
        from->addTransition(this, &RecognizerNluPrivate::abortRequested, to);
        break;
    case On::RequestStarted:
        from->addTransition(this, &RecognizerNluPrivate::requestStarted, to);
        break;
    case On::Finished:
        from->addTransition(q, &Recognizer::finished, to);
        break;
    case On::Aborted:
        from->addTransition(q, &Recognizer::aborted, to);
        break;
    case On::AbortedEnded:
        from->addTransition(this, &RecognizerNluPrivate::requestEnded, to);
        break;
    case On::OutcomeDropped:
        from->addTransition(this, &RecognizerNluPrivate::outcomeDropped, to);
        break;
    default:
        break; // on the speech service: RecognizerRequest::serviceTransition()
    }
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
    if (request.isAborting() || !service->isAvailable(NluServiceManager::Recognizing)
        || !service->isAvailable(NluServiceManager::Dictating) || !service->isAvailable(NluServiceManager::Recording)) {
        QString why;
        if (request.isAborting()) {
            why = QStringLiteral("The aborted request has not ended yet; start once the recognizer is ready");
        } else {
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "speech service" << service->state() << "activities"
                                   << service->activityFlags();
            why = !service->isConnected()
                ? QStringLiteral("The speech service is not connected; set the recognizer and prompter languages "
                                 "to connect it, and start once the recognizer is ready")
                : QStringLiteral("The speech service is busy or not ready yet; start once the recognizer is ready");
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
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "status" << status;
        reportError(Q_FUNC_INFO, Recognizer::RecognitionFailed,
                    QStringLiteral("The speech service did not take the request; nothing was started"));
        return;
    }
    request.accept();
}

void RecognizerNluPrivate::stop()
{
    if (!(service->activityFlags() & NluServiceManager::Dictating))
        return;
    if (service->stopDictate() != nuance_natp_FB_STATUS_OK)
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed,
                    QStringLiteral("The speech service refused to end the dictation; it goes on until the speaker "
                                   "stops or it is aborted"));
}

void RecognizerNluPrivate::setLanguage(Language newLanguage)
{
    // The same language again reconnects a service that lost its connection.
    if (newLanguage == language && service->isConnected())
        return;
    bool skipped = false;
    const NluStatus status = service->setRecognizerLanguage(newLanguage, skipped);
    if (status != nuance_natp_FB_STATUS_OK) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << newLanguage << "status" << status;
        reportError(Q_FUNC_INFO, Recognizer::LanguageChangeFailed,
                    QStringLiteral("The speech service refused the language %1; the recognizer keeps %2")
                        .arg(languageText(newLanguage), languageText(language)));
        return;
    }
    if (!skipped) {
        requestedLanguage = newLanguage;
        return; // taken over in updateLanguage once the server has changed
    }
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Language change skipped";
    requestedLanguage = Language_None;
    if (newLanguage != language) {
        language = newLanguage;
        emit q->languageChanged();
    }
    if (!service->isConnected()) {
        service->setOffboardAddress(offboardAddress);
        service->connectToServer();
    }
}

void RecognizerNluPrivate::refuseLanguage(Language refused)
{
    if (requestedLanguage != refused)
        return; // another user's request
    requestedLanguage = Language_None;
    reportError(Q_FUNC_INFO, Recognizer::LanguageChangeFailed,
                QStringLiteral("The speech server cannot run the recognizer language %1; the recognizer keeps %2")
                    .arg(languageText(refused), languageText(language)));
}

void RecognizerNluPrivate::updateLanguage(NluStatus status)
{
    Q_UNUSED(status)
    requestedLanguage = Language_None;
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
                                                      bool unload, QString& storedPath)
{
    if (writtenPath.isEmpty()) {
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

    // The host hears of a file that could not be written through error(); the writer's own log
    // would say it a second time.
    EcoWriteReport report;
    switch (intentId) {
    case gen::INTENT_Apps_StartApp:
        updateStaticSlotVocabulary(EcoFileParser::writeAppNamesEcoFile(intentId, entries), StaticVocabulary_AppName,
                                   unload, appNamesFile);
        break;
    case gen::INTENT_Ent_ShowMediaDevice:
        updateStaticSlotVocabulary(EcoFileParser::writeMediaDeviceNamesEcoFile(intentId, entries),
                                   StaticVocabulary_EntMediaDevices, unload, mediaDeviceNamesFile);
        break;
    case gen::INTENT_Ent_PlayListSlot:
        updateStaticSlotVocabulary(EcoFileParser::writePlaylistsEcoFile(intentId, entries),
                                   StaticVocabulary_EntPlaylist, unload, playlistsFile);
        break;
    default: {
        const bool correction = intentId == gen::INTENT_Mes_MessageWordSubstitute;
        const DynamicVocabularyType type = correction ? DynamicVocabulary_MesCorrection : DynamicVocabulary_Picklist;
        const QString path = correction ? EcoFileParser::writeMessageCorrectionEcoFile(entries)
                                        : EcoFileParser::writePickListEcoFile(entries);
        if (unload)
            dynamicVocabulary->remove(type);
        else if (!path.isEmpty())
            dynamicVocabulary->add(path, type, FileType_Eco);
        break;
    }
    }
    // An unload needs no file: the server drops the vocabulary whether or not the empty one was
    // written. New words that could not be written are not heard; those loaded before stay.
    if (!unload && report.failed()) {
        reportError(Q_FUNC_INFO, Recognizer::VocabularyLoadFailed,
                    QStringLiteral("The vocabulary file of intent %1 could not be written, so its new words are not "
                                   "heard and the server keeps those it had: %2")
                        .arg(intentId)
                        .arg(report.text()));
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
    if (!service->isConnected()) {
        reportError(Q_FUNC_INFO, Recognizer::PersistentDataFailed,
                    QStringLiteral("The speech service is not connected, so its persistent data was not saved; "
                                   "save once the recognizer is ready"));
        return;
    }
    const NluStatus status = service->writePersistentData();
    if (status != nuance_natp_FB_STATUS_OK) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "status" << status;
        reportError(Q_FUNC_INFO, Recognizer::PersistentDataFailed,
                    QStringLiteral("The speech server did not save its persistent data; its vocabularies are sent "
                                   "again after a restart"));
    }
}

void RecognizerNluPrivate::reportVocabularyFailure(const QString& why)
{
    relayError(Recognizer::VocabularyLoadFailed, why);
}

bool RecognizerNluPrivate::isServiceAvailable() const
{
    return service && service->state() == NluServiceManager::Available;
}

// The request's life: the abort, the server's abort confirmations and outcomes, and the one exit.

bool RecognizerNluPrivate::isOwnAbortRunning() const
{
    return RecognizerRequest::isOwnAbortRunning(service);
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
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "status" << status;
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed,
                    QStringLiteral("The speech service refused the abort; the request goes on"));
        return;
    }
    emit abortRequested();
}

void RecognizerNluPrivate::notifyAborted(NluStatus status, NluType kind)
{
    if (!RecognizerRequest::isWatchedAbortKind(kind))
        return;
    if (RecognizerRequest::endsRequest(kind)) {
        // An abort whose start the machine did not follow, because another abort held the
        // service's Aborting flag, ends the running request all the same.
        if (!request.isAborting() && request.isRunning(service))
            emit abortRequested();
        if (request.isAborting()) {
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
    } else if (request.isRunning(service)) {
        // It ended another user's activity; the host would take it for the end of its request.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Abort of another activity confirmed while a request runs:" << kind;
        return;
    }
    // No request of the recognizer ran: the confirmation is passed on as it is.
    if (status != nuance_natp_FB_STATUS_OK) {
        reportError(Q_FUNC_INFO, Recognizer::AbortFailed, abortFailedText(status, kind));
        return;
    }
    emit q->aborted();
}

RecognizerRequest::Outcome RecognizerNluPrivate::takeOutcome()
{
    const RecognizerRequest::Outcome outcome = request.takeOutcome(service, state == Recognizer::Aborting);
    if (outcome == RecognizerRequest::DropAborted) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Outcome of an aborted request dropped";
        endAbortedRequest();
    } else if (outcome == RecognizerRequest::DropAbandoned) {
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Outcome of a deleted recognizer's request dropped";
        RecognizerRequest::End end;
        end.kind = RecognizerRequest::End::Dropped;
        endRequest(end);
    }
    return outcome;
}

void RecognizerNluPrivate::endAbortedRequest()
{
    if (!request.takeAbortedEnd(service))
        return;
    RecognizerRequest::End end;
    end.kind = RecognizerRequest::End::Aborted;
    endRequest(end);
}

void RecognizerNluPrivate::parseRecognitionResults(NluStatus status, NluRecognizerError error,
                                                   const QByteArray& json)
{
    Q_UNUSED(status)
    if (takeOutcome() != RecognizerRequest::Report)
        return; // an aborted recognition ends with aborted() alone, an abandoned one unheard
    // A server that could not hear says why (no audio, a microphone that did not open, a file it
    // cannot read): that is a failure the host must see as one, not as words it did not understand.
    // It ends the request while the server still listens, which is no surprise worth a message.
    RecognizerRequest::End end;
    end.function = Q_FUNC_INFO;
    end.why = error == nuance_natp_RECOG_RESULT_FAILED ? RecognizerResultParser::failureReason(json) : QString();
    if (state != Recognizer::Processing && end.why.isEmpty())
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results for state" << state;
    if (!RecognizerResultParser::convertRecognitionOutcome(int(error), json, end.type, end.result))
        return;
    endRequest(end);
}

void RecognizerNluPrivate::createRecordingResult(NluStatus status, const QByteArray& data)
{
    if (takeOutcome() != RecognizerRequest::Report) {
        // An aborted or abandoned recording ends unreported. The host may have started the next
        // request already, whose kind of recording stays.
        if (!(service->activityFlags() & NluServiceManager::Recording))
            thirdPartyRecording = false;
        return;
    }
    RecognizerRequest::End end;
    end.type = RecognizerResultParser::createRecordingResult(int(status), data, thirdPartyRecording, end.result);
    thirdPartyRecording = false;
    endRequest(end);
}

// The one exit. The host may delete the recognizer from any slot it is told in: nothing of it is
// touched after a signal unless it lives.
void RecognizerNluPrivate::endRequest(const RecognizerRequest::End& end)
{
    const QPointer<RecognizerNluPrivate> alive(this);
    switch (end.kind) {
    case RecognizerRequest::End::Finished:
        // The reason is there before finished(), and error() follows it, so that the request has
        // ended (the machine follows finished() to Ready) when a handler of error() starts the
        // next one.
        if (!end.why.isEmpty())
            setErrorString(end.function, end.why);
        if (!alive)
            return;
        request.finish();
        reportFinished(end.type, end.result); // result, then finished()
        if (alive && !end.why.isEmpty())
            emit q->error(Recognizer::RecognitionFailed);
        return;
    case RecognizerRequest::End::Aborted:
        // The machine goes to Ready first, so that the host's slot finds the recognizer Idle,
        // whichever of its connection and the machine's came first.
        emit requestEnded();
        if (alive)
            emit q->aborted();
        return;
    case RecognizerRequest::End::Dropped:
        emit outcomeDropped(); // the machine to Ready; the host hears nothing
        return;
    }
}
