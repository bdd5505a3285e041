/*
 * Plays the navigation's side of three asynchronous calls from scripted state. Each call is
 * journalled, looks up its scripted answer and passes a lambda to deliver(), which emits the
 * success or failure signal. getSpeechOrthographies() also writes a file first, and its outcome
 * can turn a scripted success into a failure. All scripted state is shared under dataMutex(),
 * which is released before anything is delivered, so slots may call back into the proxy.
 */
#include "services/navigationproxy.h"

#include "core/platformpath.h"
#include "core/private/neverdestroyed_p.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "services/private/logging_p.h"

#include <QDir>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtDebug>

#include <tuple>

namespace {

void registerNavigationProxyMetaTypes()
{
    // The failure signals carry this type; a queued connection can only pass it on if it is
    // registered under the name used in their signatures.
    qRegisterMetaType<VYQ::ResultType>("VYQ::ResultType");
    qRegisterMetaType<NavigationProxy::InputField>("NavigationProxy::InputField");
    qRegisterMetaType<NavigationProxy::RecognizedSpeechEntry>("NavigationProxy::RecognizedSpeechEntry");
    qRegisterMetaType<QList<NavigationProxy::RecognizedSpeechEntry>>(
        "QList<NavigationProxy::RecognizedSpeechEntry>");
}

// The constructor copies this list into m_columns. These four names are also the ones
// writeOrthographyFile() can fill, so a new name needs a branch there.
const Kov::NeverDestroyed<QStringList> s_defaultColumns(QStringList{QStringLiteral("Entry_ID"),
    QStringLiteral("Entry_Ortho"), QStringLiteral("Entry_Pho"), QStringLiteral("Entry_namedObjID")});

} // namespace

// Runs the registration when the library is loaded, before any proxy exists.
Q_CONSTRUCTOR_FUNCTION(registerNavigationProxyMetaTypes)

bool NavigationProxy::InputField::operator==(const InputField& other) const
{
    return type == other.type && orthography == other.orthography && phonetic == other.phonetic
        && namedObjectId == other.namedObjectId;
}

bool NavigationProxy::InputField::operator<(const InputField& other) const
{
    // Compares member by member, so a city (2) sorts before a street (3) whatever their texts.
    // Uses the same four members as operator==(); a new member belongs in both.
    return std::tie(type, orthography, phonetic, namedObjectId)
        < std::tie(other.type, other.orthography, other.phonetic, other.namedObjectId);
}

bool NavigationProxy::RecognizedSpeechEntry::operator==(const RecognizedSpeechEntry& other) const
{
    return fields == other.fields && confidence == other.confidence;
}

NavigationProxy::NavigationProxy(QObject* parent)
    : QueryService(parent)
    , m_failure(VYQ::RESULT_FAILED)
    , m_columns(*s_defaultColumns)
{
}

NavigationProxy::~NavigationProxy()
{
    // Must come first: pending lambdas hold this and would otherwise emit from a partly destroyed
    // object.
    stopDeliveries();
}

bool NavigationProxy::isStartSpeechInputRunning() const
{
    record("isStartSpeechInputRunning");
    QMutexLocker locker(&dataMutex());
    return m_running;
}

void NavigationProxy::startSpeechInput(const NavigationContext& context, bool voiceInput)
{
    record("startSpeechInput", {QVariant::fromValue(context), voiceInput});
    VYQ::ResultType failure;
    {
        QMutexLocker locker(&dataMutex());
        // Copied now and captured by value, so a later setFailureResult() does not alter an answer
        // still waiting for delivery.
        failure = m_failure;
    }
    // answerOf() takes dataMutex() itself, which is why the block above ends before this call.
    switch (answerOf(StartSpeechInput)) {
    case Succeed:
        deliver([this] { emit fakeStartSpeechInputSucceeded(); });
        break;
    case Fail:
        deliver([this, failure] { emit fakeStartSpeechInputFailed(failure); });
        break;
    case Ignore:
        break;
    }
}

void NavigationProxy::getSpeechOrthographies(const QStringList& ids)
{
    record("getSpeechOrthographies", {ids});
    VYQ::ResultType failure;
    {
        QMutexLocker locker(&dataMutex());
        failure = m_failure;
    }
    const Answer answer = answerOf(GetSpeechOrthographies);
    // Returns before any file is written or numbered.
    if (answer == Ignore)
        return;
    // An empty path stands for both a scripted Fail and a file that could not be written, so both
    // take the failure branch below.
    const QString path = answer == Succeed ? writeOrthographyFile(ids) : QString();
    if (path.isEmpty())
        deliver([this, failure] { emit getSpeechOrthographiesFailed(failure); });
    else
        deliver([this, path] { emit getSpeechOrthographiesSucceeded(path); });
}

void NavigationProxy::setRecognizedSpeechInput(const QList<RecognizedSpeechEntry>& entries)
{
    record("setRecognizedSpeechInput", {QVariant::fromValue(entries)});
    VYQ::ResultType failure;
    {
        QMutexLocker locker(&dataMutex());
        failure = m_failure;
    }
    switch (answerOf(SetRecognizedSpeechInput)) {
    case Succeed:
        deliver([this] { emit setRecognizedSpeechInputSucceeded(); });
        break;
    case Fail:
        deliver([this, failure] { emit setRecognizedSpeechInputFailed(failure); });
        break;
    case Ignore:
        break;
    }
}

void NavigationProxy::setAnswer(Method method, Answer answer)
{
    QMutexLocker locker(&dataMutex());
    // The method is the array index, so the Method values must run from 0 without gaps and
    // m_answers needs one slot for each.
    m_answers[method] = answer;
}

void NavigationProxy::setFailureResult(VYQ::ResultType result)
{
    QMutexLocker locker(&dataMutex());
    m_failure = result;
}

void NavigationProxy::setStartSpeechInputRunning(bool running)
{
    QMutexLocker locker(&dataMutex());
    m_running = running;
}

void NavigationProxy::setOrthographies(const QHash<QString, Orthography>& entries)
{
    QMutexLocker locker(&dataMutex());
    m_orthographies = entries;
}

void NavigationProxy::setOrthographyColumns(const QStringList& columns)
{
    QMutexLocker locker(&dataMutex());
    m_columns = columns;
}

void NavigationProxy::setOrthographyFileContent(const QByteArray& content)
{
    QMutexLocker locker(&dataMutex());
    m_content = content;
}

void NavigationProxy::setOrthographyDirectory(const QString& directory)
{
    QMutexLocker locker(&dataMutex());
    m_directory = directory;
}

QString NavigationProxy::lastOrthographyFile() const
{
    QMutexLocker locker(&dataMutex());
    return m_lastFile;
}

NavigationProxy::Answer NavigationProxy::answerOf(Method method) const
{
    QMutexLocker locker(&dataMutex());
    return m_answers[method];
}

QString NavigationProxy::writeOrthographyFile(const QStringList& ids)
{
    // Held until the file is finished: concurrent calls write one after the other, each with its
    // own number and an unchanged table. The caller must not hold it already.
    QMutexLocker locker(&dataMutex());
    const QString directory =
        m_directory.isEmpty() ? Kov::platformPath(QStringLiteral("/dev/shmem")) : m_directory;
    QDir().mkpath(directory);
    // Counts from 1 for each proxy, and a failed write uses up its number too: if file 1 fails,
    // the next is "navigation_orthographies_2.eco".
    const QString path =
        QDir(directory).filePath(QStringLiteral("navigation_orthographies_%1.eco").arg(++m_files));

    // Scripted content replaces header and rows alike, and the requested ids then play no part.
    QByteArray text = m_content;
    if (text.isEmpty()) {
        // Column lines count from 1, so the default list starts with "#Column1 Entry_ID" and ends
        // with "#Column4 Entry_namedObjID".
        text = "#ECO V1.2 UTF-8;\n#ECOScheme Orthography\n";
        for (int i = 0; i < m_columns.size(); ++i)
            text += "#Column" + QByteArray::number(i + 1) + ' ' + m_columns.at(i).toUtf8() + '\n';
        // Rows follow the order of the request, and an id given twice gets two rows. Unknown ids
        // are skipped; if none is known, the file holds only the header and still counts as
        // success.
        for (const QString& id : ids) {
            const auto it = m_orthographies.constFind(id);
            if (it == m_orthographies.constEnd())
                continue;
            QList<QByteArray> fields;
            // Adds one field per column, even for an unknown name, so that values stay under their
            // headings: four columns give four fields and three semicolons. qAsConst() keeps the
            // loop from detaching the shared list.
            for (const QString& column : qAsConst(m_columns)) {
                if (column == QLatin1String("Entry_ID"))
                    fields.append(EcoFileParser::quoteEcoText(id));
                else if (column == QLatin1String("Entry_Ortho"))
                    fields.append(EcoFileParser::quoteEcoText(it->orthography));
                else if (column == QLatin1String("Entry_Pho"))
                    fields.append(EcoFileParser::quoteEcoText(it->phonetic));
                else if (column == QLatin1String("Entry_namedObjID"))
                    fields.append(EcoFileParser::quoteEcoText(it->namedObjectId));
                else
                    fields.append(EcoFileParser::quoteEcoText(QString()));
            }
            text += fields.join(';') + '\n';
        }
    }

    QSaveFile file(path);
    // The tests run in order and stop at the first failure. QSaveFile puts the file in place only
    // on commit(), so a reader does not find a half-written one under this path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Cannot write" << path;
        return QString();
    }
    // Set only after the commit, so after a failure lastOrthographyFile() still names the previous
    // good file.
    m_lastFile = path;
    return path;
}
