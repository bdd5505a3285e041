/*
 * Turns a recorded utterance into search words by way of a speech-to-text service, and writes them
 * into the search-string slot of the intent's one hint. processValue() encodes the recording with
 * Speex, then sends three requests in a fixed order: the metadata, the audio, and the poll for the
 * result. They are tied together by the session id and by the cookies that waitForReply() collects
 * from each accepted reply. The last reply's XML is checked for depth, parsed, and reduced to
 * plain text by extractWordList(). Each request holds the HTTP client's mutex until its reply is
 * in or given up.
 */
#include "context/strategies/googlelocalsearchstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"
#include "context/strategies/private/googlelocalsearchstrategy_p.h"
#include "context/strategies/private/remoteproviderstrategy_p.h"

#include "core/language.h"
#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"

#include "services/http/httpbackendclient.h"
#include "services/http/offboardservices.h"
#include "services/servicefactory.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <speex/speex.h>

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace {

// The search's session id asks the provider for its results: logged by length, as cookies are.
const Kov::NeverDestroyed<QList<QByteArray>> SecretQueryItems(QList<QByteArray>{QByteArrayLiteral("SessionID")});

// Upper limit on the passes of the loop in pollResults(); a pass whose reconnect fails uses one up
// as well.
constexpr int PollTries = 3;

const char* const SttNamespace = "http://stt.kov-speech.local/2.0";

// The language code lands inside a quoted XML attribute, so it is escaped; a quote or ampersand in
// it would otherwise break the document.
QByteArray metaInformation(const QByteArray& isoCode)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sttRequest version=\"2.0\" xmlns=\"%1\">"
                          "<metadata><data name=\"DictLang\">%2</data><data name=\"CarKeyID\">10</data>"
                          "</metadata></sttRequest>")
        .arg(QLatin1String(SttNamespace), QString::fromUtf8(isoCode).toHtmlEscaped())
        .toUtf8();
}

// Max-Age's delta-seconds as the standard for cookies reads them (RFC 6265, 5.2.2): a digit or
// "-" first, only digits after; anything else is no Max-Age at all. Saturated far beyond any life
// the store sees, so that a value out of the integer range stays a very long life.
bool readDeltaSeconds(const QByteArray& text, qint64* seconds)
{
    // 2^40 seconds is about 34,800 years. Capping at each digit also keeps value * 10 + 9 far
    // inside the range of qint64, however many digits the text has.
    constexpr qint64 longest = qint64(1) << 40;
    const bool negative = text.startsWith('-');
    // Refuses an empty text and a lone "-", which have no digits.
    if (text.size() == (negative ? 1 : 0))
        return false;
    qint64 value = 0;
    for (int i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        // "-15" runs through 1 and 15 and is returned as -15; "15s" stops at the "s" and returns
        // false, with *seconds left as it was.
        value = std::min(value * 10 + (c - '0'), longest);
    }
    *seconds = negative ? -value : value;
    return true;
}

// What the store goes by of one Set-Cookie line.
struct SetCookie
{
    QByteArray name; // empty: the line sets nothing
    QByteArray pair; // what a request sends back
    int size = 0;    // of name and value
    // Invalid when the line gives no usable expiry; cookieHasExpired() then treats the cookie as
    // not expired.
    QDateTime expires;
};

// One Set-Cookie line read once, by the standard's steps (RFC 6265, 5.2 and 5.3): the name-value
// pair ends at the first ";", name and value trimmed; the last valid Max-Age decides the expiry,
// whatever the order, and only without one the last valid Expires. Qt's reading follows the
// standard for the pair and the Expires dates, but lets whichever of Max-Age and Expires comes
// last decide and drops a Max-Age beyond the integer range, so Max-Age is read here and Qt reads
// the rest. A pair without "=" is a cookie of that name without a value (the service's lines
// have been kept so), where the standard would drop the line.
SetCookie readSetCookie(const QByteArray& line, const QDateTime& now)
{
    // For "id=7; Max-Age=60; Path=/" the pair is "id=7", maxAge becomes 60 and rest becomes ";
    // Path=/". Qt then parses "id=7; Path=/", and the expiry is set to now plus 60 seconds.
    const int end = line.indexOf(';');
    const QByteArray pair = end < 0 ? line : line.left(end);
    const bool bare = !pair.contains('=');
    QByteArray rest;
    bool hasMaxAge = false;
    qint64 maxAge = 0;
    if (end >= 0) {
        for (const QByteArray& attribute : line.mid(end + 1).split(';')) {
            const int equals = attribute.indexOf('=');
            const QByteArray name = (equals < 0 ? attribute : attribute.left(equals)).trimmed();
            // Max-Age is kept out of rest even when its value is invalid, so Qt does not see it
            // and a valid Expires can still decide.
            if (name.compare("max-age", Qt::CaseInsensitive) != 0) {
                rest += ';' + attribute;
                continue;
            }
            qint64 seconds = 0;
            if (equals >= 0 && readDeltaSeconds(attribute.mid(equals + 1).trimmed(), &seconds)) {
                hasMaxAge = true;
                maxAge = seconds;
            }
        }
    }
    SetCookie cookie;
    // A bare name gets a "=" for the parsing alone; the pair built below leaves it out again, so
    // the cookie goes back as it came.
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies((bare ? pair + '=' : pair) + rest);
    // The empty name of the default SetCookie tells mergeCookies() to ignore the line.
    if (parsed.isEmpty())
        return cookie;
    const QNetworkCookie& read = parsed.first();
    cookie.name = read.name();
    cookie.pair = bare ? read.name() : read.name() + '=' + read.value();
    cookie.size = read.name().size() + read.value().size();
    if (!hasMaxAge)
        cookie.expires = read.expirationDate();
    else if (maxAge <= 0)
        cookie.expires = QDateTime::fromSecsSinceEpoch(0, Qt::UTC); // passed, whatever the clock says
    else
        cookie.expires = now.addSecs(maxAge);
    return cookie;
}

// A cookie is already expired at the very moment of its expiry, so Max-Age=0 and an expiry equal
// to now both remove it.
bool cookieHasExpired(const QDateTime& expires, const QDateTime& now)
{
    return expires.isValid() && expires <= now;
}

// Descendant elements of `parent` named `name`, at any depth, in document order.
QList<QDomElement> descendants(const QDomElement& parent, const QString& name)
{
    QList<QDomElement> found;
    const QDomNodeList nodes = parent.elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        found.append(nodes.at(i).toElement());
    return found;
}

} // namespace

GoogleLocalSearchStrategyPrivate::GoogleLocalSearchStrategyPrivate(GoogleLocalSearchStrategy* strategy)
    : RemoteProviderStrategyPrivate(strategy)
    , q(strategy)
    , encoderConfig{0, 10, &speex_wb_mode}
{
}

// One fixed path: processValue() writes the file and uploadSpeexData() reads it back, so both must
// take the path from here. Each search replaces the file of the one before.
QString GoogleLocalSearchStrategyPrivate::encodedFilePath()
{
    return Kov::platformPath(QStringLiteral("/dev/shmem/encoded.spx"));
}

// Used in three combinations: packet 0, not last, for the metadata; packet 1, last, for the audio;
// and packet 0 with /GetResult for the poll. The session id must stay the same across them, so
// processValue() sets it before the first one.
QString GoogleLocalSearchStrategyPrivate::sttRequestUrl(int packetIndex, bool lastPacket, bool getResult) const
{
    const QByteArray query = HttpData::queryString({
        {"AppID", "poi"},
        {"SttProvider", "google"},
        {"AudioFormat", "SPEEX_WB_Q8"},
        {"HuSwVer", q->huVersion().toUtf8()},
        {"SessionID", sessionId.toUtf8()},
        {"Version", "2.0"},
        {"PacketIdx", QByteArray::number(packetIndex)},
        {"LastPacket", lastPacket ? "1" : "0"},
    });
    return requestUrl + (getResult ? QStringLiteral("/GetResult") : QString()) + QString::fromLatin1(query);
}

// Takes the client's mutex for the lifetime of this object. The client is set only when both the
// connection and the services exist; otherwise nothing is locked, and callers must test client
// before using it.
GoogleLocalSearchStrategyPrivate::RequestLock::RequestLock(HttpBackendClient* connection, OffboardServices* services)
    : client(services ? connection : nullptr)
{
    if (client)
        locker = std::unique_lock<QRecursiveMutex>(*services->httpClientMutex());
}

// The caller gives the Content-Length as text and must keep it equal to the size in bytes of the
// body it sets afterwards; the poll has no body and passes "0".
HttpData GoogleLocalSearchStrategyPrivate::sttRequest(HttpBackendClient* client, const QString& url,
                                                      const QByteArray& contentType,
                                                      const QByteArray& contentLength) const
{
    HttpData request = client->createHttpRequest(HttpMethod::Type(2), url);
    request.headers().insert("Content-Type", contentType);
    request.headers().insert("Content-Length", contentLength);
    return request;
}

// Reads the name through the same function as the cookie store, so it agrees with the key the
// cookie is stored under. The time passed in affects the expiry alone, which is not used here.
QByteArray GoogleLocalSearchStrategy::cookieName(const QByteArray& line)
{
    return readSetCookie(line, QDateTime::currentDateTimeUtc()).name;
}

// Applies the lines in order, so a later line for the same name overrides an earlier one. Cookies
// are told apart by name alone; domain and path play no part.
void GoogleLocalSearchStrategyPrivate::mergeCookies(const QList<QByteArray>& replyCookies, const QDateTime& now)
{
    for (const QByteArray& line : replyCookies) {
        const SetCookie cookie = readSetCookie(line, now);
        if (cookie.name.isEmpty()) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Ignored a cookie line without a name";
            continue;
        }
        // The limit counts name and value, not the attributes. A refused line leaves a cookie
        // stored earlier under that name in place.
        if (cookie.size > GoogleLocalSearchStrategy::MaximumCookieSize) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Refused a cookie larger than" << GoogleLocalSearchStrategy::MaximumCookieSize
                       << "bytes:" << RemoteProviderStrategyPrivate::loggableCookieName(cookie.pair);
            continue;
        }
        // An expired line is the service's way of deleting a cookie: "id=; Max-Age=0" removes a
        // stored "id" and adds nothing.
        if (cookieHasExpired(cookie.expires, now))
            cookies.remove(cookie.name);
        else
            cookies.insert(cookie.name, StoredCookie{line, cookie.pair, cookie.expires, ++cookiesSet});
    }
    // Expired cookies go before the limit is applied, so that they do not push out cookies still
    // in use.
    for (auto it = cookies.begin(); it != cookies.end();)
        it = cookieHasExpired(it->expires, now) ? cookies.erase(it) : std::next(it);
    while (cookies.size() > GoogleLocalSearchStrategy::MaximumCookies) {
        // The smallest setOrder is the cookie set longest ago. Setting a cookie again gives it a
        // new number, so a cookie the service keeps renewing stays.
        const auto oldest = std::min_element(cookies.begin(), cookies.end(),
            [](const StoredCookie& a, const StoredCookie& b) { return a.setOrder < b.setOrder; });
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Dropped the least recently set cookie:"
                              << RemoteProviderStrategyPrivate::loggableCookieName(oldest->pair);
        cookies.erase(oldest);
    }
}

// The member pointer picks what is returned: the whole Set-Cookie line for cookies(), or the pair
// for a request's cookies. Expired cookies are skipped but stay stored until the next
// mergeCookies().
QList<QByteArray> GoogleLocalSearchStrategyPrivate::unexpired(const QDateTime& now,
                                                             QByteArray StoredCookie::*part) const
{
    QList<QByteArray> parts;
    for (const StoredCookie& cookie : cookies) {
        if (!cookieHasExpired(cookie.expires, now))
            parts.append(cookie.*part);
    }
    return parts;
}

GoogleLocalSearchStrategy::GoogleLocalSearchStrategy()
    : RemoteProviderStrategy(*new GoogleLocalSearchStrategyPrivate(this))
    , d(static_cast<GoogleLocalSearchStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // The callback goes through subscribeToOffboardServices(), which also copes with there being
    // no services to take.
    ServiceFactory::watch<OffboardServices>(this, [this] { subscribeToOffboardServices(); });
    registerSocketTypes();
}

GoogleLocalSearchStrategy::~GoogleLocalSearchStrategy()
{
    unsubscribeFromOffboardServices();
}

ContextManager::StrategyType GoogleLocalSearchStrategy::id() const
{
    return ContextManager::StrategyGoogleLocalSearch;
}

int GoogleLocalSearchStrategy::replyTimeout() const
{
    return d->replyTimeout;
}

// The time applies to each wait for a reply, not to the whole search. A search can wait up to five
// times: once for the metadata, once for the audio and three times while polling.
void GoogleLocalSearchStrategy::setReplyTimeout(int msecs)
{
    d->replyTimeout = msecs;
}

QList<QByteArray> GoogleLocalSearchStrategy::cookies() const
{
    return d->unexpired(QDateTime::currentDateTimeUtc(), &GoogleLocalSearchStrategyPrivate::StoredCookie::line);
}

bool GoogleLocalSearchStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    // Exactly one hint is required because processValue() reads and writes the first hint without
    // checking for it.
    if (intent.id != gen::INTENT_Nav_POI_OnlineSearch_Slot || intent.hints.size() != 1)
        return false;
    return processValue(intent);
}

// Returns true only with words found. The requests are chained with ||, so the first failure skips
// the ones after it, and the reply is parsed only after a successful poll.
bool GoogleLocalSearchStrategy::processValue(RecognizerIntent& intent)
{
    // pollResults() gives up when an abort is requested, so a request left over from an earlier
    // search must be cleared first.
    clearAborted();
    // Emptied up front so that each failure below leaves an empty search string rather than an
    // older one.
    intent.hints.first().values[gen::RECOG_SLOT_Main_SearchString_KOV] = QString();
    const QString recording = getRecordedFile(intent, gen::RECOG_SLOT_Main_RecordedFile_KOV, false);
    if (recording.isEmpty())
        return false;

    const QString encoded = GoogleLocalSearchStrategyPrivate::encodedFilePath();
    if (QFile::exists(encoded))
        QFile::remove(encoded);
    Kov::makeFolderFor(encoded);
    if (!SpeexCodec::encodeFile(recording, encoded, d->encoderConfig)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to encode PCM file" << recording;
        return false;
    }

    // State of the previous search is dropped here, before the first request. The cookies are
    // kept: they live on from one search to the next until they expire or are pushed out.
    d->lastReply = HttpData();
    d->sessionId = QString::number(QDateTime::currentMSecsSinceEpoch());

    bool result = false;
    if (!sendMetaInformation() || !uploadSpeexData() || !pollResults()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Offboard communicate failed.";
    } else {
        QDomDocument document;
        if (!setReplyContent(document, d->lastReply.body())) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to set XML content from reply body.";
        } else {
            const QString words = extractWordList(document);
            if (words.isEmpty()) {
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to extract the wordlist.";
            } else {
                intent.hints.first().values[gen::RECOG_SLOT_Main_SearchString_KOV] = words;
                result = true;
            }
        }
    }
    // Reached after success and failure alike once the requests have begun; the returns further up
    // come before the first request.
    disconnectFromBackend();
    return result;
}

bool GoogleLocalSearchStrategy::isBackendReady()
{
    return RemoteProviderStrategy::isBackendReady(OffboardServices::SpeechToText, 2);
}

// The address is created once and then kept. Without services it stays empty, and the next call
// tries again.
void GoogleLocalSearchStrategy::createRequestUrl(int application)
{
    OffboardServices* services = offboardServices();
    if (d->requestUrl.isEmpty() && services)
        d->requestUrl = services->createRequestUrl(OffboardServices::Application(application));
}

// The connection is not checked here: callers must hold a RequestLock whose client is set. A true
// result means that waitForReply() has accepted the reply and stored it in lastReply.
bool GoogleLocalSearchStrategy::sendAndWait(HttpData& request, bool allowNoContent)
{
    HttpBackendClient* client = connection();
    if (!client->sendRequest(request)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Could not send the request:" << client->errorString();
        return false;
    }
    return waitForReply(d->replyTimeout, allowNoContent);
}

bool GoogleLocalSearchStrategy::sendMetaInformation()
{
    const ContextRun* run = AbstractStrategyPrivate::runOf(this);
    // Language 0 stands for no language, which is also the case outside a run; the service is not
    // contacted then.
    const Language language = run ? run->language() : Language(0);
    if (language == 0) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No language set.";
        return false;
    }
    if (!isBackendReady()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to connect to backend.";
        return false;
    }
    // Declared after the readiness check and held until the function returns, so the lock also
    // covers the wait for the reply in sendAndWait().
    const GoogleLocalSearchStrategyPrivate::RequestLock lock(connection(), offboardServices());
    if (!lock.client)
        return false;
    const QByteArray body = metaInformation(convertLanguageIdToIso(language));
    // body.size() counts the bytes after the conversion to UTF-8, as Content-Length requires, not
    // the characters.
    HttpData request = d->sttRequest(lock.client, d->sttRequestUrl(0, false, false), "text/xml",
                                     QByteArray::number(body.size()));
    request.setBody(body);
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Sending MetaInformation HTTP request.";
    qCDebug(lcKovContext) << Q_FUNC_INFO << RemoteProviderStrategyPrivate::loggableRequest(request, true, {}, *SecretQueryItems);
    // A 204 without content is enough here, since nothing in this reply's body is needed; its
    // cookies are still collected.
    return sendAndWait(request, true);
}

// The whole recording goes out as a single packet, hence marked as the last one. The file must
// have been written by processValue() before.
bool GoogleLocalSearchStrategy::uploadSpeexData()
{
    if (!isBackendReady()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to connect to backend.";
        return false;
    }
    QFile file(GoogleLocalSearchStrategyPrivate::encodedFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to read speex data.";
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it has read even when an error occurs, so the error is checked
    // separately; otherwise a cut-off recording could be sent.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to read speex data.";
        return false;
    }
    if (data.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "No speex data to upload.";
        return false;
    }
    const GoogleLocalSearchStrategyPrivate::RequestLock lock(connection(), offboardServices());
    if (!lock.client)
        return false;
    HttpData request = d->sttRequest(lock.client, d->sttRequestUrl(1, true, false),
                                     "application/octet-stream", QByteArray::number(data.size()));
    request.setBody(data);
    // Includes the cookies from the metadata reply, which waitForReply() has merged by now.
    request.setCookies(
        d->unexpired(QDateTime::currentDateTimeUtc(), &GoogleLocalSearchStrategyPrivate::StoredCookie::pair));
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Uploading speex data HTTP request.";
    qCDebug(lcKovContext) << Q_FUNC_INFO << RemoteProviderStrategyPrivate::loggableRequest(request, false, {}, *SecretQueryItems);
    return sendAndWait(request, true);
}

// Asks for the result until a reply with status 200 arrives. A 204 is not accepted here, unlike in
// the requests before, because the body is what the search needs; it counts as a failed try.
bool GoogleLocalSearchStrategy::pollResults()
{
    if (!isBackendReady()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Unable to connect to backend.";
        return false;
    }
    const GoogleLocalSearchStrategyPrivate::RequestLock lock(connection(), offboardServices());
    if (!lock.client)
        return false;
    HttpBackendClient* client = lock.client;
    // Built once and sent again unchanged on each try, so session id and cookies are the same for
    // all of them.
    HttpData request = d->sttRequest(client, d->sttRequestUrl(0, false, true), "text/xml", "0");
    request.setCookies(
        d->unexpired(QDateTime::currentDateTimeUtc(), &GoogleLocalSearchStrategyPrivate::StoredCookie::pair));
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Sending poll result HTTP request.";
    qCDebug(lcKovContext) << Q_FUNC_INFO << RemoteProviderStrategyPrivate::loggableRequest(request, true, {}, *SecretQueryItems);
    for (int attempt = 0; attempt < PollTries; ++attempt) {
        // Checked before each try, so an abort during one try prevents the next.
        if (isAbortRequested())
            return false;
        // A try may have found the connection closed by the service; each try needs it open.
        if (attempt > 0 && !client->reconnectIfNeeded())
            continue;
        if (sendAndWait(request, false))
            return true;
    }
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Failed to poll the results for three times.";
    return false;
}

// Adds to the base class's wait what this service needs: the status check, the collecting of
// cookies and the storing of the reply. A reply refused for its status leaves both the cookies and
// lastReply unchanged.
bool GoogleLocalSearchStrategy::waitForReply(int msecs, bool allowNoContent)
{
    const std::pair<bool, HttpData> received = RemoteProviderStrategy::waitForReply(msecs, allowNoContent);
    if (!received.first)
        return false;
    const HttpData& reply = received.second;
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Processing incoming reply.";
    const int status = reply.statusCode();
    // 200 passes in any case, 204 only where the caller allows it, and every other status is an
    // error.
    if (status != 200 && !(allowNoContent && status == 204)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "HTTP error:" << status;
        return false;
    }
    const QList<QByteArray> replyCookies = reply.cookies();
    if (replyCookies.isEmpty()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Reply cookie is empty ";
    } else {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Reply cookie is not empty: ";
        for (const QByteArray& line : replyCookies)
            qCDebug(lcKovContext) << Q_FUNC_INFO << RemoteProviderStrategyPrivate::loggableCookie(line);
        d->mergeCookies(replyCookies, QDateTime::currentDateTimeUtc());
    }
    // Each accepted reply replaces the one before, so after a successful poll this is the reply
    // with the result that processValue() parses.
    d->lastReply = reply;
    return true;
}

// Reads the body twice: first as a stream, to check its depth and that it is well-formed, and then
// into the document. The check must come first, so that a body nested too deep never reaches the
// DOM parser.
bool GoogleLocalSearchStrategy::setReplyContent(QDomDocument& document, const QByteArray& body)
{
    // The stream reader keeps its open elements on the heap (entities expanded, as the DOM
    // parser expands them), and stops at the first level too deep.
    QXmlStreamReader reader(body);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The root element counts as level 1, and exactly MaximumReplyDepth levels still pass. An
        // empty element yields both a start and an end, so siblings do not add up.
        if (token == QXmlStreamReader::StartElement && ++depth > MaximumReplyDepth) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Elements nested deeper than" << MaximumReplyDepth << "levels";
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Past an error the depth of the rest is unknown.
    if (reader.hasError()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Not well-formed:" << reader.errorString() << "at line" << reader.lineNumber();
        return false;
    }
    return document.setContent(body);
}

// Returns an empty string when the structure does not fit, which processValue() treats as a
// failure, just like a list without any text.
QString GoogleLocalSearchStrategy::extractWordList(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    const QList<QDomElement> results = descendants(root, QStringLiteral("result"));
    // Counted at any depth below the root; none or several results are both refused rather than
    // guessing which one is meant.
    if (results.size() != 1) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid XML structure.";
        return QString();
    }
    const QList<QDomElement> lists = descendants(results.first(), QStringLiteral("wl"));
    if (lists.isEmpty()) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid XML structure.";
        return QString();
    }
    QString text;
    // Only the first list is read. Each word adds its own spaces according to "d", so a gap closes
    // only when neither neighbour adds one: "book" with nsa and "shop" with nsb give " bookshop ",
    // while two words without "d" give " book  shop ". simplified() then trims the ends and
    // reduces double spaces to one.
    for (const QDomElement& word : descendants(lists.first(), QStringLiteral("w"))) {
        const QString spacing = word.attribute(QStringLiteral("d"));
        const QString value = word.text();
        if (spacing == QLatin1String("nsb"))
            text += value + QLatin1Char(' ');
        else if (spacing == QLatin1String("nsa"))
            text += QLatin1Char(' ') + value;
        else if (spacing == QLatin1String("nsba"))
            text += value;
        else
            text += QLatin1Char(' ') + value + QLatin1Char(' ');
    }
    return text.simplified();
}

void GoogleLocalSearchStrategy::subscribeToOffboardServices()
{
    // When the services are destroyed first, this drops them here too, so that the strategy does
    // not go on using an object that is gone.
    if (QObject* services = takeOffboardServices())
        connect(services, &QObject::destroyed, this, &GoogleLocalSearchStrategy::unsubscribeFromOffboardServices);
}

// Can run more than once: when the services are destroyed, and again from the destructor.
void GoogleLocalSearchStrategy::unsubscribeFromOffboardServices()
{
    dropOffboardServices();
}

