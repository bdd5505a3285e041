/*
 * Carries a voice dialog with a third-party provider, one request and one reply per run(). The
 * first step sends the keyword and session id without a body; a continuation sends the user's
 * recording encoded with Speex. Both then wait for a multipart reply, save its audio parts and
 * JSON payload as files, and write the file list and the payload into the intent's hint. The
 * keyword found in the first step stays in the private object and is sent again with
 * continuations. The connection is closed at the end of each run().
 */
#include "context/strategies/thirdpartystrategy.h"
#include "context/strategies/private/thirdpartystrategy_p.h"
#include "context/strategies/private/remoteproviderstrategy_p.h"

#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"

#include "services/http/httpbackendclient.h"
#include "services/http/httpheadercontentdisposition.h"
#include "services/http/httpheadercontenttype.h"
#include "services/http/httpmultipart.h"
#include "services/http/offboardservices.h"
#include "services/servicefactory.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"

#include <speex/speex.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>

// speex_wb_mode is the wideband mode of Speex, meant for speech sampled at 16 kHz.
ThirdPartyStrategyPrivate::ThirdPartyStrategyPrivate(ThirdPartyStrategy* strategy)
    : RemoteProviderStrategyPrivate(strategy)
    , q(strategy)
    , encoderConfig{0, 10, &speex_wb_mode}
{
}

HttpBackendClient* ThirdPartyStrategyPrivate::startRequest(ThirdPartyStrategy::DialogMode mode, HttpData& request,
                                                           const char* step)
{
    // Has to come first: it may create the connection, and createRequestUrl() then fills the
    // requestUrl used below. The application is the same for both modes, which differ in their
    // headers. The 0 has no effect, as third-party applications are judged by the tracker.
    if (!q->isBackendReady(OffboardServices::ThirdPartyKeyword, 0)) {
        qCWarning(lcKovContext) << step << "Unable to connect to the backend";
        return nullptr;
    }
    HttpBackendClient* client = q->connection();
    if (!client)
        return nullptr;
    request = client->createHttpRequest(HttpMethod::Type(2), requestUrl);
    q->prepareHeaders(mode, request.headers());
    return client;
}

bool ThirdPartyStrategyPrivate::submitRequest(HttpBackendClient* client, const HttpData& request, const char* text,
                                              const char* step)
{
    // Keyword and session come from outside: a line break there would forge headers.
    if (!request.problems().isEmpty()) {
        qCWarning(lcKovContext) << step << "Refusing a request with unsafe headers:" << request.problems();
        return false;
    }
    qCDebug(lcKovContext) << step << text;
    // The body is left out of the log, and the session id appears by its length.
    qCDebug(lcKovContext) << step << RemoteProviderStrategyPrivate::loggableRequest(request, false, {"KeywordSessionId"});
    if (client->sendRequest(request))
        return true;
    qCWarning(lcKovContext) << step << "Could not send the request:" << client->errorString();
    return false;
}

// The common second half of both dialog steps. The hint is changed after a valid payload has
// arrived, so a failure here leaves it as the send step left it.
bool ThirdPartyStrategyPrivate::finishDialogStep(RecognizerIntent& intent, bool sent, int timeout, const char* step)
{
    if (!sent) {
        qCWarning(lcKovContext) << step << "Could not send a request to the server";
        return false;
    }
    QList<QByteArray> fileNames;
    QByteArray payload;
    if (!q->waitForDialogPayload(fileNames, payload, unsigned(timeout))) {
        // Dividing by 1000.0 keeps fractions: 2500 ms is logged as "2.5s".
        qCWarning(lcKovContext).nospace() << step << " Did not receive expected third party payload within "
                             << qPrintable(QString::number(timeout / 1000.0)) << "s, giving up";
        return false;
    }
    // The result is not needed on the way from run(): the hint looked for was found by
    // extractCurrentKeyword() or by the test for a single hint.
    q->injectFilePath(intent, fileNames, payload);
    return true;
}

QString ThirdPartyStrategyPrivate::encodedFilePath()
{
    return Kov::platformPath(QStringLiteral("/dev/shmem/thirdParty_encoded.spx"));
}

// sendSubdialogRequest() compares the recording with this path to decide whether it may delete the
// file.
QString ThirdPartyStrategyPrivate::ownRecordingPath()
{
    return Kov::platformPath(QStringLiteral("/dev/shmem/record_audio.pcm"));
}

bool ThirdPartyStrategyPrivate::prepareAudioFolder()
{
    const QString folder = ThirdPartyStrategy::audioFolder();
    const QFileInfo info(folder);
    // The link test is needed because exists() and isDir() follow links, so a link to some other
    // folder would pass as a folder.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Not a folder of ours:" << folder;
        return false;
    }
    if (!Kov::makePlatformFolder(folder))
        return false;
    // Only this process's user may put files there.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// The sent name contributes nothing but its extension, so a path inside it cannot steer where the
// file goes: index 2 with "../Hello.WAV" gives "audio_2.wav", and with "hello" gives "audio_2".
QString ThirdPartyStrategyPrivate::audioFileName(int index, const QByteArray& sentName)
{
    // Keep a short plain extension (".wav", ".mp3") so that players recognise the format.
    static const Kov::NeverDestroyed<QRegularExpression> extension(QStringLiteral("\\.([A-Za-z0-9]{1,8})$"));
    const QRegularExpressionMatch match = extension->match(QString::fromUtf8(sentName));
    QString name = QStringLiteral("audio_%1").arg(index);
    if (match.hasMatch())
        name += QLatin1Char('.') + match.captured(1).toLower();
    return name;
}

// The cast is valid because the object handed to the base one line earlier is a
// ThirdPartyStrategyPrivate.
ThirdPartyStrategy::ThirdPartyStrategy()
    : RemoteProviderStrategy(*new ThirdPartyStrategyPrivate(this))
    , d(static_cast<ThirdPartyStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    ServiceFactory::watch<OffboardServices>(this, [this] { subscribeToOffboardServices(); });
    registerSocketTypes();
}

// The base destructor lets go of the permissions tracker but not of the offboard services, so
// their connections to this object end here.
ThirdPartyStrategy::~ThirdPartyStrategy()
{
    unsubscribeFromOffboardServices();
}

QString ThirdPartyStrategy::audioFolder()
{
    return Kov::platformPath(QStringLiteral("/dev/shmem/thirdparty"));
}

QString ThirdPartyStrategy::payloadFilePath()
{
    return Kov::platformPath(QStringLiteral("/dev/shmem")) + QStringLiteral("/payload.json");
}

// The id goes out in the KeywordSessionId header of the next first dialog request; the log shows
// its length.
void ThirdPartyStrategy::setSessionId(const QByteArray& id)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO << RemoteProviderStrategyPrivate::hidden(id);
    d->sessionId = id;
}

ContextManager::StrategyType ThirdPartyStrategy::id() const
{
    return ContextManager::StrategyThirdParty;
}

int ThirdPartyStrategy::firstDialogTimeout() const
{
    return d->firstDialogTimeout;
}

int ThirdPartyStrategy::continuationTimeout() const
{
    return d->continuationTimeout;
}

// Both values are in milliseconds and are read when a step starts waiting, so a change applies
// from the next wait on.
void ThirdPartyStrategy::setTimeouts(int firstDialogMsecs, int continuationMsecs)
{
    d->firstDialogTimeout = firstDialogMsecs;
    d->continuationTimeout = continuationMsecs;
}

// An unrelated intent, or a subdialog without exactly one hint, returns false without clearing the
// abort flag.
bool ThirdPartyStrategy::run(RecognizerIntent& intent)
{
    bool result = false;
    if (intent.id == gen::INTENT_Gen_ThirdParty_Keyword) {
        clearAborted();
        result = processOneshot(intent);
    } else if (intent.id == gen::INTENT_Gen_ThirdParty_Subdialog && intent.hints.size() == 1) {
        clearAborted();
        result = processSubdialog(intent);
    }
    // Reached on success and failure alike. The next step reconnects through isBackendReady().
    disconnectFromBackend();
    return result;
}

bool ThirdPartyStrategy::processOneshot(RecognizerIntent& intent)
{
    // The keyword must be known before the request is built, because prepareHeaders() sends it.
    if (!extractCurrentKeyword(intent))
        return false;
    const bool sent = sendFirstDialogRequest();
    return d->finishDialogStep(intent, sent, d->firstDialogTimeout, Q_FUNC_INFO);
}

bool ThirdPartyStrategy::processSubdialog(RecognizerIntent& intent)
{
    const bool sent = sendSubdialogRequest(intent);
    return d->finishDialogStep(intent, sent, d->continuationTimeout, Q_FUNC_INFO);
}

bool ThirdPartyStrategy::extractCurrentKeyword(RecognizerIntent& intent)
{
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Number of hints:" << intent.hints.size();
    // The first hint with the slot wins, even if its value is empty, and injectFilePath() later
    // picks the same one. The keyword is sent in lower case: "Hello" becomes "hello".
    for (const RecognizerHint& hint : qAsConst(intent.hints)) {
        if (hint.values.contains(gen::RECOG_SLOT_Gen_Keyword)) {
            d->keyword = hint.values.value(gen::RECOG_SLOT_Gen_Keyword).toLower();
            return true;
        }
    }
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Can't extract keyword";
    return false;
}

// Inserting replaces a header of the same name that the client may have set. A continuation gets
// no Content-Length here, since its size is known only after encoding.
void ThirdPartyStrategy::prepareHeaders(DialogMode mode, QMap<QByteArray, QByteArray>& headers) const
{
    headers.insert("Keyword", d->keyword.toUtf8());
    headers.insert("IntentType", mode == FirstDialog ? "PUSH_TO_TALK" : "DIALOG_CONTINUATION");
    if (mode == FirstDialog) {
        headers.insert("Content-Length", "0");
        headers.insert("KeywordSessionId", d->sessionId);
    } else {
        headers.insert("Content-Type", "application/octet-stream");
    }
    headers.insert("KeywordReady", "true");
}

bool ThirdPartyStrategy::sendFirstDialogRequest()
{
    HttpData request;
    HttpBackendClient* client = d->startRequest(FirstDialog, request, Q_FUNC_INFO);
    if (!client)
        return false;
    return d->submitRequest(client, request, "Submitting third party fist dialog HTTP request", Q_FUNC_INFO);
}

// Connects before it encodes, so an unreachable provider costs no encoding and leaves the
// recording on disk.
bool ThirdPartyStrategy::sendSubdialogRequest(RecognizerIntent& intent)
{
    // The slot is emptied here, and injectFilePath() later stores the provider's payload in it. A
    // step that fails in between leaves the hint without the slot.
    const QString recording = getRecordedFile(intent, gen::RECOG_SLOT_Gen_Payload, true);
    if (recording.isEmpty())
        return false;
    HttpData request;
    HttpBackendClient* client = d->startRequest(DialogContinuation, request, Q_FUNC_INFO);
    if (!client)
        return false;

    const QString encoded = ThirdPartyStrategyPrivate::encodedFilePath();
    // The path is the same for each step, so the previous output is removed to keep old audio from
    // being taken for this recording.
    if (QFile::exists(encoded))
        QFile::remove(encoded);
    Kov::makeFolderFor(encoded);
    // The result is tested further down, so that our own recording is deleted even when encoding
    // fails.
    const bool encodedOk = SpeexCodec::encodeFile(recording, encoded, d->encoderConfig);
    // The slot may name any file; only the recognizer's own recording is ours to delete.
    if (QFileInfo(recording).absoluteFilePath() == QFileInfo(ThirdPartyStrategyPrivate::ownRecordingPath()).absoluteFilePath())
        QFile::remove(recording);
    else
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Leaving a recording we did not make in place:" << recording;
    if (!encodedOk) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to convert PCM file" << recording << "to Speex";
        return false;
    }

    QFile file(encoded);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not read the encoded audio" << encoded;
        return false;
    }
    const QByteArray audio = file.readAll();
    // readAll() has no failure result of its own; after an error it may return part of the file,
    // which would be sent as if whole.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not read the encoded audio" << encoded;
        return false;
    }
    request.headers().insert("Content-Length", QByteArray::number(audio.size()));
    request.setBody(audio);
    return d->submitRequest(client, request, "Submitting third party subdialog HTTP request", Q_FUNC_INFO);
}

// Waits for the whole reply and not just its header, because the payload and the audio are in the
// body.
bool ThirdPartyStrategy::waitForDialogPayload(QList<QByteArray>& fileNames, QByteArray& payload, unsigned msecs)
{
    const std::pair<bool, HttpData> received = waitForReply(int(msecs), false);
    if (!received.first)
        return false;
    return parseResponse(fileNames, payload, received.second);
}

// Checks from the outside in: status, multipart form, the single payload, then the audio. The
// output arguments may be partly filled when it returns false, so they count only on true.
bool ThirdPartyStrategy::parseResponse(QList<QByteArray>& fileNames, QByteArray& payload, const HttpData& reply)
{
    if (reply.statusCode() != 200) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "From the third party provider, recived answer with HTTP status code"
                   << reply.statusCode();
        return false;
    }
    const std::pair<bool, HttpMultiPart> multipart = HttpMultiPart::fromData(reply);
    if (!multipart.first)
        return false;
    const QList<HttpMultiPart::HttpPart> payloads = multipart.second.getParts("Payload");
    if (payloads.size() != 1) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Expected exactly one Payload in the answer";
        return false;
    }
    const HttpMultiPart::HttpPart& payloadPart = payloads.first();
    if (!payloadPart.headers().check(HttpHeaderContentDisposition("form-data", "Payload"))
        || !payloadPart.headers().check(HttpHeaderContentType("application/json", "UTF-8")))
        return false;
    payload = payloadPart.data();

    const QList<HttpMultiPart::HttpPart> audioParts = multipart.second.getParts("AudioData");
    if (audioParts.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No audio data found";
        return false;
    }
    if (!ThirdPartyStrategyPrivate::prepareAudioFolder())
        return false;
    // Files of the previous reply go once the new one has a valid payload and some audio; a reply
    // rejected earlier leaves them in place.
    for (const QString& earlier : qAsConst(d->savedAudio))
        QFile::remove(earlier);
    d->savedAudio.clear();

    int index = 0;
    for (const HttpMultiPart::HttpPart& part : audioParts) {
        ++index;
        // A bad part ends the loop, but files already written are listed in savedAudio, so the
        // next accepted reply removes them.
        if (!part.headers().check(HttpHeaderContentDisposition("form-data", "AudioData"))
            || !part.headers().check(HttpHeaderContentType("application/octet-stream")))
            return false;
        const QByteArray sentName = part.headers().get<HttpHeaderContentDisposition>().fileName();
        const QString path = audioFolder() + QLatin1Char('/')
            + ThirdPartyStrategyPrivate::audioFileName(index, sentName);
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Saving audio data to" << path << "sent as" << sentName;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not open the temporary file" << path;
            return false;
        }
        // Listed before the data is written, so that a file cut short by a failed write is cleaned
        // up as well.
        d->savedAudio.append(path);
        const QByteArray data = part.data();
        // write() may do no more than fill the buffer of QFile; flush() brings out errors such as
        // a full disk.
        if (file.write(data) != data.size() || !file.flush()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not write all the bytes from the audio stream";
            return false;
        }
        file.close();
        // Appended in the order of the parts, so the list handed to the hint keeps the provider's
        // order.
        fileNames.append(path.toUtf8());
    }
    return true;
}

QByteArray ThirdPartyStrategy::savePayloadContentToFile(const QByteArray& payload)
{
    const QString path = payloadFilePath();
    // A failed removal, as when there is no file yet, is not fatal: opening with WriteOnly
    // truncates what is there.
    if (!QFile::remove(path))
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Can't remove payload file" << path;
    Kov::makeFolderFor(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not open the temporary file" << path;
        return QByteArray();
    }
    if (file.write(payload) != payload.size() || !file.flush()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not write all the bytes from the payload";
        return QByteArray();
    }
    file.close();
    return path.toUtf8();
}

bool ThirdPartyStrategy::injectFilePath(RecognizerIntent& intent, const QList<QByteArray>& fileNames,
                                        const QByteArray& payload)
{
    QJsonArray files;
    for (const QByteArray& name : fileNames)
        files.append(QString::fromUtf8(name));
    // The names become the text of a JSON array, so that several paths fit in one slot value.
    const QString fileList = QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Indented));
    // A failed save does not stop the step, as the hint receives the payload itself below.
    savePayloadContentToFile(payload);

    // Stays null when no hint fits, and the intent is then left unchanged.
    RecognizerHint* target = nullptr;
    if (intent.id == gen::INTENT_Gen_ThirdParty_Keyword) {
        for (RecognizerHint& hint : intent.hints) {
            if (hint.values.contains(gen::RECOG_SLOT_Gen_Keyword)) {
                target = &hint;
                break;
            }
        }
    } else if (intent.id == gen::INTENT_Gen_ThirdParty_Subdialog && intent.hints.size() == 1) {
        target = &intent.hints.first();
    }
    if (!target)
        return false;
    target->values[gen::RECOG_SLOT_Gen_FileNames] = fileList;
    // In a subdialog this slot held the path of the recording until getRecordedFile() removed it;
    // now it holds the reply's JSON text.
    target->values[gen::RECOG_SLOT_Gen_Payload] = QString::fromUtf8(payload);
    return true;
}

// Runs inside createConnection(), under the HTTP client mutex. For another application, or without
// the services, the previous URL stays.
void ThirdPartyStrategy::createRequestUrl(int application)
{
    OffboardServices* services = offboardServices();
    if ((application == OffboardServices::ThirdPartyKeyword || application == OffboardServices::ThirdPartyDialog)
        && services)
        d->requestUrl = services->createRequestUrl(OffboardServices::Application(application));
}

// Also called when no services are registered: takeOffboardServices() then stores null and there
// is nothing to follow.
void ThirdPartyStrategy::subscribeToOffboardServices()
{
    if (QObject* services = takeOffboardServices())
        connect(services, &QObject::destroyed, this, &ThirdPartyStrategy::unsubscribeFromOffboardServices);
}

void ThirdPartyStrategy::unsubscribeFromOffboardServices()
{
    dropOffboardServices();
}

