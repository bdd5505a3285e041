// The QML module Kov.Standins: the PC stand-ins' choices in QML.

#include "addressbookview_p.h"
#include "speechserverview_p.h"
#include "speakerenrolmentview_p.h"

#include "core/private/neverdestroyed_p.h"
#include "core/private/qmlmodule_p.h"
#include "core/private/sentence_p.h"
#include "nuanceapi/nuancesimulator.h"

#include "core/platformpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QSaveFile>
#include <QUrl>

#include <string>
#include <vector>

namespace {

// The stand-ins log as "kov.platform", so that one rule quiets them all.
const QLoggingCategory& lcKovStandinsQml()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.platform", QtInfoMsg);
    return *category;
}

// A path as QML hands it: a plain path, or a file: URL from a file dialog. A URL that names no
// local file ("file:", what an empty chooser gives) is refused, saying why.
NuanceSim::QueuedAudio queuedAudio(const QString& path)
{
    NuanceSim::QueuedAudio entry;
    if (!path.startsWith(QLatin1String("file:"))) {
        entry.path = path.toStdString();
        return entry;
    }
    const QUrl url(path);
    const QString local = url.isValid() ? url.toLocalFile() : QString();
    if (local.isEmpty()) {
        // A refused entry keeps its place in the queue with the text as given. With three paths
        // and a bad second one, the first and third recognitions still get their own files.
        entry.path = path.toStdString();
        entry.refusal = "the URL names no local file";
        return entry;
    }
    entry.path = local.toStdString();
    return entry;
}

// A path as QML hands it, a plain path or a file: URL; empty for a URL that names no local file.
QString localPath(const QString& path)
{
    if (!path.startsWith(QLatin1String("file:")))
        return path;
    const QUrl url(path);
    return url.isValid() ? url.toLocalFile() : QString();
}

// The kinds of vocabulary the server's grammar names, as the simulator's files call them.
const QStringList& vocabularyKinds()
{
    // This list is also what makes a kind usable as a file name: setVocabulary() writes
    // "<kind>.eco" only after finding the kind here, so no path separator can get in.
    static const Kov::NeverDestroyed<QStringList> kinds(QStringList{
        QStringLiteral("city"), QStringLiteral("street"), QStringLiteral("station"), QStringLiteral("contact"),
        QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album")});
    return *kinds;
}

// Far above a country's cities or a town's streets; a longer list is refused, not written.
constexpr int MaxVocabularyEntries = 200000;
// A name longer than this is no name a driver says.
constexpr int MaxVocabularyEntryLength = 256;

// A field of an ECO data line: double-quoted, with backslash escapes.
QByteArray ecoField(const QString& text)
{
    QByteArray field = "\"";
    // Going byte by byte is right for UTF-8, since the bytes of a multi-byte character are never
    // equal to a quote or a backslash. The name The "Inn" becomes "The \"Inn\"".
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            field += '\\';
        field += c;
    }
    return field + '"';
}

SpeechServerView::AudioInput audioInputOf(NuanceSim::AudioInput input)
{
    // Without a default label, a compiler that checks enum switches can point out an input added
    // later. Until it gets a case, it reads as NoAudio.
    switch (input) {
    case NuanceSim::AudioInput::File: return SpeechServerView::AudioFile;
    case NuanceSim::AudioInput::Microphone: return SpeechServerView::Microphone;
    case NuanceSim::AudioInput::None: break;
    }
    return SpeechServerView::NoAudio;
}

} // namespace

// The view belongs to the thread that first calls this. That thread needs a running event loop, or
// the refreshes queued by the state listener are not delivered.
SpeechServerView* SpeechServerView::instance()
{
    // Lives as long as the process, as the simulator it forwards to.
    static Kov::NeverDestroyed<SpeechServerView> view;
    return &view.get();
}

SpeechServerView::SpeechServerView()
{
    refresh();
    // The simulator changes on other threads too (a recognition's words, C++ hosts): the news is
    // handed to this object's thread, where the properties change.
    NuanceSim::Simulator::instance().addStateListener([this](NuanceSim::StateChange) {
        // Queued even when the change comes from this object's own thread, so the listener returns
        // at once and no QML handler runs inside the simulator's notification. Several queued
        // refreshes do no harm: one that finds no difference emits nothing.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
}

// Compares a fresh reading of the simulator with the members and signals only the differences. The
// prompt folder is not read here; setPromptFolder() alone keeps m_promptFolder.
void SpeechServerView::refresh()
{
    NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
    const Engine engine = simulator.engine() == NuanceSim::Engine::Real ? Real : Scripted;
    const bool microphone = simulator.microphoneInput();
    const AudioInput input = audioInputOf(simulator.nextAudioInput());
    const QString heard = QString::fromStdString(simulator.lastHeard());
    // The engine's reasons are fragments ("cannot read ..."); a screen shows sentences.
    const QString error = Kov::sentence(QString::fromStdString(simulator.lastEngineError()));
    // Every value first, then the signals: a handler of one reads the others current.
    const bool engineChanges = engine != m_engine;
    const bool microphoneChanges = microphone != m_microphone;
    const bool inputChanges = input != m_audioInput;
    const bool heardChanges = heard != m_heard;
    const bool errorChanges = error != m_engineError;
    // The members are stored before the first signal because a handler may call a setter and so
    // re-enter refresh(). The inner run then compares with current values, and the outer one goes
    // on with the flags it noted.
    m_engine = engine;
    m_microphone = microphone;
    m_audioInput = input;
    m_heard = heard;
    m_engineError = error;
    if (engineChanges)
        Q_EMIT engineChanged();
    if (microphoneChanges)
        Q_EMIT microphoneChanged();
    if (inputChanges)
        Q_EMIT audioInputChanged();
    if (heardChanges)
        Q_EMIT heardChanged();
    if (errorChanges)
        Q_EMIT engineErrorChanged();
}

void SpeechServerView::setEngine(int engine)
{
    // The parameter is a plain int, so a number outside the enum can arrive here. 2, for example,
    // has no key and is refused without a change.
    if (!QMetaEnum::fromType<Engine>().valueToKey(engine)) {
        qCWarning(lcKovStandinsQml) << Q_FUNC_INFO << engine
                                    << "is not one of SpeechServer's engines (SpeechServer.Scripted, "
                                       "SpeechServer.Real); refused";
        return;
    }
    if (engine == this->engine())
        return;
    std::string missing;
    // This only warns. The switch to the real engine still goes ahead below.
    if (engine == Real && !NuanceSim::Simulator::realEngineAvailable(&missing))
        qCWarning(lcKovStandinsQml).noquote() << Q_FUNC_INFO << "The real engine cannot run here:"
                                              << QString::fromStdString(missing);
    NuanceSim::Simulator::instance().setEngine(engine == Real ? NuanceSim::Engine::Real : NuanceSim::Engine::Scripted);
    // Refreshes directly instead of waiting for the queued listener call, so that the property
    // reads back the new engine as soon as the setter returns.
    refresh();
}

bool SpeechServerView::realEngineAvailable() const
{
    return NuanceSim::Simulator::realEngineAvailable();
}

QString SpeechServerView::realEngineMissing() const
{
    std::string missing;
    // The condition is evaluated first and fills missing, so the text is there when the second
    // branch reads it.
    return NuanceSim::Simulator::realEngineAvailable(&missing) ? QString() : QString::fromStdString(missing);
}

void SpeechServerView::setMicrophone(bool enabled)
{
    if (m_microphone == enabled)
        return;
    NuanceSim::Simulator::instance().setMicrophoneInput(enabled);
    refresh();
}

void SpeechServerView::listenToFile(const QString& path)
{
    listenToFiles({path});
}

void SpeechServerView::listenToFiles(const QStringList& paths)
{
    std::vector<NuanceSim::QueuedAudio> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString& path : paths) {
        files.push_back(queuedAudio(path));
        // queuedAudio() gives a plain empty path no refusal text, hence the second test. The entry
        // is only warned about here and stays in the queue.
        if (!files.back().refusal.empty() || path.isEmpty())
            qCWarning(lcKovStandinsQml).noquote()
                << Q_FUNC_INFO << QStringLiteral("\"%1\" names no audio file: the recognition that takes it fails "
                                                 "(the microphone is chosen with SpeechServer.microphone)")
                                      .arg(path);
    }
    NuanceSim::Simulator::instance().setAudioQueue(files);
    refresh();
}

void SpeechServerView::setPromptFolder(const QString& folder)
{
    const QString path = localPath(folder);
    // An empty folder and a URL that resolves to nothing both give an empty path, but mean
    // different things: "" turns prompt files off, while "file:" is refused.
    if (path.isEmpty() && !folder.isEmpty()) {
        refuse(Q_FUNC_INFO, QStringLiteral("The prompt folder \"%1\" names no local folder; prompts go where they went").arg(folder));
        return;
    }
    // mkpath() also succeeds for a folder that exists already. It runs before anything is changed,
    // so a failure leaves the old folder in use.
    if (!path.isEmpty() && !QDir().mkpath(path)) {
        refuse(Q_FUNC_INFO, QStringLiteral("The prompt folder %1 cannot be made; prompts go where they went").arg(path),
               FileError);
        return;
    }
    // Comes before the test for an unchanged folder, so that setting the same folder again still
    // clears an earlier refusal.
    accept();
    // Made absolute so that a later change of the working directory does not move the prompts. An
    // empty path stays empty, as it stands for no folder.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    NuanceSim::Simulator::instance().setPromptFolder(QFile::encodeName(absolute).toStdString());
    // Absolute paths are compared: with /tmp as the working directory, "prompts" after
    // "/tmp/prompts" is no change and emits no signal.
    if (absolute == m_promptFolder)
        return;
    m_promptFolder = absolute;
    Q_EMIT promptFolderChanged();
}

QString SpeechServerView::platformRoot() const
{
    return Kov::platformRoot();
}

QStringList SpeechServerView::promptFiles() const
{
    QStringList files;
    // decodeName() reverses the encodeName() that setPromptFolder() applies, so names outside
    // ASCII come back as they were given.
    for (const std::string& file : NuanceSim::Simulator::instance().promptFiles())
        files.append(QFile::decodeName(file.c_str()));
    return files;
}

bool SpeechServerView::refuse(const char* function, const QString& reason, RequestError kind)
{
    const QString why = Kov::sentence(reason);
    // The finished sentence is compared, since that is what m_requestError holds. The same refusal
    // twice emits one signal but logs two warnings.
    if (m_requestError != why || m_requestErrorKind != kind) {
        m_requestError = why;
        m_requestErrorKind = kind;
        Q_EMIT requestErrorChanged();
    }
    qCWarning(lcKovStandinsQml).noquote() << function << why;
    return false;
}

void SpeechServerView::accept()
{
    // An empty text stands for "no refusal", so text and kind have to be set and cleared together,
    // as here and in refuse().
    if (m_requestError.isEmpty())
        return;
    m_requestError.clear();
    m_requestErrorKind = NoError;
    Q_EMIT requestErrorChanged();
}

// A free function because qAddPostRoutine() takes a plain function pointer. It is needed because
// the view is never destroyed, so its unique_ptr would not delete the folder by itself.
void removeVocabularyFolder()
{
    SpeechServerView::instance()->m_vocabularyFolder.reset();
}

QString SpeechServerView::vocabularyFolder()
{
    // The folder is made once and then shared by the lists of the different kinds, each in its own
    // file.
    if (!m_vocabularyFolder) {
        // Below the platform root when one is set, as every file of the stand-ins.
        const QString parent = Kov::platformPath(QDir::tempPath());
        // QTemporaryDir creates only its own folder and not the parents, which may still be
        // missing below a platform root.
        QDir().mkpath(parent);
        m_vocabularyFolder.reset(new QTemporaryDir(parent + QStringLiteral("/kov-vocabulary-XXXXXX")));
        if (QCoreApplication::instance())
            qAddPostRoutine(removeVocabularyFolder);
    }
    // An empty result tells setVocabulary() that the folder could not be made; it refuses the list
    // before writing anything.
    return m_vocabularyFolder->isValid() ? m_vocabularyFolder->path() : QString();
}

bool SpeechServerView::setVocabulary(const QString& kind, const QStringList& entries)
{
    if (!vocabularyKinds().contains(kind))
        return refuse(Q_FUNC_INFO, QStringLiteral("The kind \"%1\" is no vocabulary the server hears (%2); nothing changed")
                                       .arg(kind, vocabularyKinds().join(QStringLiteral(", "))));
    if (entries.size() > MaxVocabularyEntries)
        return refuse(Q_FUNC_INFO, QStringLiteral("The %1 list has %2 entries, more than %3; nothing changed")
                                       .arg(kind).arg(entries.size()).arg(MaxVocabularyEntries));
    // The whole list is checked before the file is opened, so a bad last entry costs nothing the
    // server had. Length counts after trimming: 256 characters with blanks around them pass, 257
    // do not.
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = entries.at(i).trimmed();
        if (entry.isEmpty() || entry.size() > MaxVocabularyEntryLength)
            return refuse(Q_FUNC_INFO, QStringLiteral("Entry %1 of the %2 list is %3; nothing changed")
                                           .arg(i + 1)
                                           .arg(kind, entry.isEmpty() ? QStringLiteral("empty")
                                                                      : QStringLiteral("longer than %1 characters")
                                                                            .arg(MaxVocabularyEntryLength)));
    }
    const QString folder = vocabularyFolder();
    if (folder.isEmpty())
        return refuse(Q_FUNC_INFO, QStringLiteral("No folder for the %1 list can be made below %2; nothing changed")
                                       .arg(kind, Kov::platformPath(QDir::tempPath())),
                      FileError);
    // A pick list as the client uploads one; written whole or not at all, so that a failed write
    // leaves the list the server had.
    const QString path = folder + QStringLiteral("/%1.eco").arg(kind);
    QSaveFile file(path);
    // A failed open needs no branch of its own: commit() returns false for a file that is not
    // open, and also after a failed write, so these failures end in the one refusal below.
    if (file.open(QIODevice::WriteOnly)) {
        // The two columns declared here fix the order of the fields in each data line below: id
        // first, then the name.
        file.write("#ECO V1.2 UTF-8;\n#ECOScheme COP1 V1.6\n#EDBDatabaseID picklist\n"
                   "#Column1 Entry_ID\n#Column2 Entry_Ortho\n");
        for (int i = 0; i < entries.size(); ++i)
            file.write(QByteArray::number(i + 1) + ';' + ecoField(entries.at(i).trimmed()) + '\n');
    }
    if (!file.commit())
        return refuse(Q_FUNC_INFO, QStringLiteral("The %1 list cannot be written to %2: %3; nothing changed")
                                       .arg(kind, path, file.errorString()),
                      FileError);
    std::string error;
    if (!NuanceSim::Simulator::instance().loadVocabularyFile(QFile::encodeName(path).toStdString(), kind.toStdString(),
                                                             &error))
        return refuse(Q_FUNC_INFO, QString::fromStdString(error), FileError);
    accept();
    return true;
}

bool SpeechServerView::loadVocabulary(const QString& kind, const QString& path)
{
    if (!vocabularyKinds().contains(kind))
        return refuse(Q_FUNC_INFO, QStringLiteral("The kind \"%1\" is no vocabulary the server hears (%2); nothing changed")
                                       .arg(kind, vocabularyKinds().join(QStringLiteral(", "))));
    const QString local = localPath(path);
    // Catches both a plain empty path and a URL that names no local file, since localPath() gives
    // an empty string for each.
    if (local.isEmpty())
        return refuse(Q_FUNC_INFO, QStringLiteral("The path \"%1\" names no vocabulary file; nothing changed").arg(path));
    std::string error;
    // The file is passed on where it lies, not copied into the vocabulary folder, so it has to
    // stay there for as long as it is to be heard.
    if (!NuanceSim::Simulator::instance().loadVocabularyFile(QFile::encodeName(local).toStdString(),
                                                             kind.toStdString(), &error))
        return refuse(Q_FUNC_INFO, QStringLiteral("The %1 vocabulary cannot be read: %2; nothing changed")
                                       .arg(kind, QString::fromStdString(error)),
                      FileError);
    accept();
    return true;
}

// An empty return means refused, and refuse() has then already set the reason. That is
// unambiguous, because an accepted answer holds at least {"results":[]}.
std::string SpeechServerView::scriptedAnswer(const char* function, const QVariant& given)
{
    // Far above any answer the server sends.
    constexpr int MaxAnswerSize = 1024 * 1024;
    QVariant answer = given;
    // QML can hand a JavaScript object over wrapped in a QJSValue. Unwrapping it first lets the
    // checks below deal with plain strings, maps and lists only.
    if (answer.userType() == qMetaTypeId<QJSValue>())
        answer = answer.value<QJSValue>().toVariant();
    QJsonObject object;
    if (answer.userType() == QMetaType::QString) {
        const QByteArray text = answer.toString().toUtf8();
        // Measured before parsing, so that an oversized text is not parsed at all. The limit
        // counts UTF-8 bytes, not characters: "ü" counts as two.
        if (text.size() > MaxAnswerSize) {
            refuse(function, QStringLiteral("The answer is larger than %1 bytes; the answer before stays").arg(MaxAnswerSize));
            return std::string();
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // False for broken JSON as well as for valid JSON of another kind. The text [1] parses
        // without an error, so the refusal says "another value" instead of a parser message.
        if (!document.isObject()) {
            refuse(function, QStringLiteral("The answer is no JSON object (%1); the answer before stays")
                                 .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                              : QStringLiteral("another value")));
            return std::string();
        }
        object = document.object();
    } else if (answer.canConvert<QVariantMap>() && answer.userType() != QMetaType::QVariantList) {
        object = QJsonObject::fromVariantMap(answer.toMap());
    } else {
        refuse(function, QStringLiteral("The answer is neither an object nor its JSON text; the answer before stays"));
        return std::string();
    }
    // Only the presence of the list is checked, not its elements, so an empty list is accepted.
    if (!object.value(QStringLiteral("results")).isArray()) {
        refuse(function, QStringLiteral("The answer has no \"results\" list; the answer before stays"));
        return std::string();
    }
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // An answer given as an object has not been measured until now. For a text this is the second
    // check, on the compact form that is handed on.
    if (json.size() > MaxAnswerSize) {
        refuse(function, QStringLiteral("The answer is larger than %1 bytes; the answer before stays").arg(MaxAnswerSize));
        return std::string();
    }
    return json.toStdString();
}

bool SpeechServerView::setRecognitionAnswer(const QVariant& answer)
{
    // Q_FUNC_INFO is taken here and passed down, so that a warning names the function the screen
    // called and not the shared helper.
    const std::string json = scriptedAnswer(Q_FUNC_INFO, answer);
    if (json.empty())
        return false;
    // The result code is fixed to OK, so whatever the answer holds is delivered as a successful
    // recognition.
    NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, json);
    accept();
    return true;
}

bool SpeechServerView::setDictationAnswer(const QVariant& answer)
{
    const std::string json = scriptedAnswer(Q_FUNC_INFO, answer);
    if (json.empty())
        return false;
    // Dictation has its own setter in the simulator, so this call does not replace the answer
    // given for recognitions.
    NuanceSim::Simulator::instance().setDictationResult(nuance_natp_RECOG_RESULT_OK, json);
    accept();
    return true;
}

QString SpeechServerView::lastHeard() const
{
    // Asks the simulator directly instead of returning m_heard, so it can be ahead of the property
    // while a refresh is still queued.
    return QString::fromStdString(NuanceSim::Simulator::instance().lastHeard());
}

QString SpeechServerView::lastError() const
{
    // Put through the same sentence() as in refresh(), so that this call and engineError word a
    // failure alike.
    return Kov::sentence(QString::fromStdString(NuanceSim::Simulator::instance().lastEngineError()));
}

const char* kovQmlModuleUri()
{
    // Screens import the module by this name; changing it breaks their import lines.
    return "Kov.Standins";
}

QList<Kov::Qml::QmlType> kovQmlModuleTypes()
{
    using namespace Kov::Qml;
    // One row per type: a new one is one more row (and its files in the module's SOURCES).
    return {
        singleton<SpeechServerView, &SpeechServerView::instance>("SpeechServer"),
        singleton<AddressBookView, &AddressBookView::instance>("AddressBook"),
        singleton<SpeakerEnrolmentView, &SpeakerEnrolmentView::instance>("SpeakerEnrolment"),
    };
}
