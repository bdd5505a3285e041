// The demo host: plays the host HMI process for one voice command. It brings the speech service
// up against the simulated speech server, plays a prompt, listens with a few rules, lets the
// server answer with a recognition result (the bundled sample or a JSON file given on the command
// line, or what the server's real mode hears in a WAV file or from the microphone) and prints
// what the host receives.

#include "speech/dialogspec.h"
#include "speech/dialogspecgen.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/prompter.h"
#include "speech/recognizer.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "contextroad.h"
#include "mostshow.h"
#include "resultcheck.h"
#include "resultprinter.h"

#include "core/platformpath.h"
#include "core/promptdata.h"
#include "core/regularfile.h"

#include "nuanceapi/nuancesimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

const char* const DefaultSample = "contact-call";
const int TimeoutMs = 30000;

bool verboseLog = false;

// The libraries log every step; a newcomer sees only what went wrong (their warnings say why)
// unless asking for more. A correct run logs no warning.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!verboseLog && type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "  [log] %s\n", qPrintable(qFormatLogMessage(type, context, message)));
    std::fflush(stderr);
}

template <typename E>
QString enumName(E value)
{
    const char* name = QMetaEnum::fromType<E>().valueToKey(int(value));
    return name ? QString::fromLatin1(name) : QString::number(int(value));
}

QString groupName(quint16 id)
{
    const auto& names = DialogSpec::intentGroupNames();
    const auto found = names.find(id);
    return found == names.end() ? QStringLiteral("?") : QString::fromStdString(found->second);
}

quint16 groupId(const char* name)
{
    for (const auto& entry : DialogSpec::intentGroupNames()) {
        if (entry.second == name)
            return quint16(entry.first);
    }
    return 0;
}

// The bundled results, by the name a user gives on the command line.
struct Sample
{
    const char* name;
    const char* what;
};

const Sample Samples[] = {
    {"contact-call", "a call to a contact; the call history ranks the readings"},
    {"radio-station", "a radio station by name; the radio service's station completes the reading"},
    {"message-dictation", "a dictated message; its text and word list go to files for the host"},
    {"navigation-address", "an address; the navigation (over the Vyq proxy) names its city and street"},
};

QString sampleResource(const QString& name)
{
    return QStringLiteral(":/demohost/samples/%1.json").arg(name);
}

bool isSample(const QString& name)
{
    for (const Sample& sample : Samples) {
        if (name == QLatin1String(sample.name))
            return true;
    }
    return false;
}

// The platform's static vocabulary texts of the language (the menus the recognizer knows), as the head unit installs them with its speech data; a file that
// is there already is left as it is. False, with the reason on standard error, when it cannot be
// written.
bool provideStaticVocabularyTexts(const QString& iso)
{
    const QString folder = qEnvironmentVariableIsSet("HMI_SPEECH_DIR")
        ? qEnvironmentVariable("HMI_SPEECH_DIR")
        : Kov::platformPath(QStringLiteral("/opt/hmi/data/ro/common/speech"));
    const QString path = folder + QStringLiteral("/staticvocab_") + iso + QStringLiteral(".json");
    if (QFileInfo::exists(path))
        return true;
    const auto entry = [](int key, const char* text) {
        return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("vocabulary"), QString::fromUtf8(text)}};
    };
    // Menus only: owner's manual topics would load after the service became available, while
    // the demo already listens.
    const QJsonArray texts{
        QJsonObject{{QStringLiteral("intent"), int(gen::INTENT_Car_ShowMenu)},
                    {QStringLiteral("slot"), QJsonArray{entry(1, "vehicle settings"), entry(2, "driving data")}}}};
    QFile file(path);
    if (!Kov::makePlatformFolder(folder) || !file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(texts).toJson()) < 0 || !file.flush()) {
        errorLine(QStringLiteral("Failed: cannot write the speech data file %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Drives the one voice command step by step, each step started by the signal that ends the last.
class DemoHost : public QObject
{
public:
    // An empty json: the server listens (its real mode) instead of answering with a script.
    // promptFolder: where the simulated server speaks the prompts into WAV files ("" for silence).
    DemoHost(const QByteArray& json, Language language, const QString& promptFolder)
        : m_language(language)
        , m_listening(json.isEmpty())
        , m_promptFolder(promptFolder)
    {
        if (!m_listening)
            NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, json.toStdString());
        NuanceSim::Simulator::instance().setPromptFolder(QFile::encodeName(promptFolder).toStdString());

        m_recognizer.reset(new Recognizer);
        m_prompter.reset(new Prompter);

        connect(m_recognizer.get(), &Recognizer::stateChanged, this, &DemoHost::recognizerStateChanged);
        connect(m_recognizer.get(), &Recognizer::finished, this, &DemoHost::finished);
        connect(m_recognizer.get(), &Recognizer::error, this, [this](Recognizer::Error error) {
            fail(QStringLiteral("the recognizer reported %1").arg(enumName(error)));
        });
        connect(m_prompter.get(), &Prompter::stateChanged, this, &DemoHost::prompterStateChanged);
        connect(m_prompter.get(), &Prompter::progressChanged, this, &DemoHost::prompterProgressChanged);
        connect(m_prompter.get(), &Prompter::error, this, [this](Prompter::Error error) {
            // A prompt the server could not play (no sound server, say) is told, and the command
            // is still heard: the prompt's end follows as usual.
            if (error == Prompter::PlayFailed && m_step == Step::Prompting && m_promptStarted) {
                out() << "  prompt not played: " << m_prompter->errorString() << "\n";
                m_promptFailed = true;
                return;
            }
            fail(QStringLiteral("the prompter reported %1: %2").arg(enumName(error), m_prompter->errorString()));
        });

        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            fail(QStringLiteral("nothing happened for %1 seconds (recognizer %2)")
                     .arg(TimeoutMs / 1000)
                     .arg(enumName(m_recognizer->state())));
        });
    }

    ~DemoHost() override
    {
        // Gone before the service, whose signals they follow.
        m_recognizer.reset();
        m_prompter.reset();
    }

    void run()
    {
        const QString iso = QString::fromLatin1(convertLanguageIdToIso(m_language));
        out() << "Connecting to the simulated speech server (recognizer and prompter language " << iso << ")\n";
        m_states.append(enumName(m_recognizer->state()));
        out() << "  recognizer state: " << m_states.last() << "\n";
        out().flush();
        m_timeout.start(TimeoutMs);
        m_step = Step::Connecting;
        // Both back ends ask the service to connect once both languages are requested.
        m_recognizer->setLanguage(m_language);
        m_prompter->setLanguage(m_language);
        advance();
    }

    int exitCode() const { return m_exitCode; }
    RecognizerResult::ResultType resultType() const { return m_resultType; }
    const RecognizerResult& result() const { return m_result; }

private:
    enum class Step { Connecting, Prompting, Listening, Finishing, Done };

    void recognizerStateChanged(Recognizer::State state)
    {
        m_states.append(enumName(state));
        out() << "  recognizer state: " << enumName(state) << "\n";
        out().flush();
        advance();
    }

    void prompterStateChanged()
    {
        if (m_step == Step::Prompting) {
            out() << "  prompter state: " << enumName(m_prompter->state()) << "\n";
            out().flush();
            if (m_prompter->state() == Prompter::Playing)
                m_promptStarted = true;
        }
        advance();
    }

    void prompterProgressChanged()
    {
        if (m_step != Step::Prompting)
            return;
        const Prompter::Progress progress = m_prompter->progress();
        out() << "  prompt progress: sentence " << progress.current << " of " << progress.total << "\n";
        out().flush();
    }

    // Moves on when the current step's end condition holds.
    void advance()
    {
        switch (m_step) {
        case Step::Connecting:
            if (m_recognizer->state() == Recognizer::Idle && m_prompter->state() == Prompter::Idle
                && NluServiceManager::instance()->state() == NluServiceManager::Available)
                startPrompt();
            break;
        case Step::Prompting:
            if (m_promptStarted && m_prompter->state() == Prompter::Idle) {
                if (!m_promptFailed)
                    out() << "  prompt played\n";
                if (!m_promptFolder.isEmpty() && !reportSpokenPrompt())
                    break;
                startListening();
            }
            break;
        case Step::Finishing:
            if (m_recognizer->state() == Recognizer::Idle)
                finish();
            break;
        case Step::Listening:
        case Step::Done:
            break;
        }
    }

    void startPrompt()
    {
        const QString text = QStringLiteral("Welcome. What can I do for you?");
        out() << "Prompt: \"" << text << "\"\n";
        out().flush();
        m_step = Step::Prompting;
        m_prompter->play(PromptData::parse(text, PromptContext_Default), PromptContext_Default);
    }

    // With --prompts-to: the file the simulated server spoke the prompt into, or why there is none.
    bool reportSpokenPrompt()
    {
        const std::vector<std::string> files = NuanceSim::Simulator::instance().promptFiles();
        if (files.size() <= m_spokenPrompts) {
            fail(QStringLiteral("the prompt was not spoken into %1: %2")
                     .arg(m_promptFolder,
                          QString::fromStdString(NuanceSim::Simulator::instance().lastEngineError())));
            return false;
        }
        m_spokenPrompts = files.size();
        out() << "  prompt spoken into " << QString::fromStdString(files.back()) << "\n";
        out().flush();
        return true;
    }

    void startListening()
    {
        // Spoken, any command family goes: the top-level group takes them all.
        const QList<quint16> rules = m_listening
            ? QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")}
            : QList<quint16>{groupId("INTENTGROUP_TOPLEVEL"), groupId("INTENTGROUP_PHONE")};
        QStringList names;
        for (const quint16 rule : rules)
            names.append(groupName(rule));
        out() << "Listening with the rules " << names.join(QStringLiteral(", ")) << "\n";
        out().flush();
        m_step = Step::Listening;
        m_recognizer->setRules(rules);
        // Queued: the prompt's end is still being announced.
        QMetaObject::invokeMethod(m_recognizer.get(), qOverload<>(&Recognizer::start), Qt::QueuedConnection);
    }

    void finished(RecognizerResult::ResultType type, const RecognizerResult& result)
    {
        if (m_listening && verboseLog) {
            const std::string heard = NuanceSim::Simulator::instance().lastHeard();
            out() << "  heard: " << (heard.empty() ? QStringLiteral("nothing the grammar takes")
                                                   : QLatin1Char('"') + QString::fromStdString(heard) + QLatin1Char('"'))
                  << "\n";
        }
        printResult(QStringLiteral("Result"), type, result);
        m_resultType = type;
        m_result = result;
        m_step = Step::Finishing;
        // The recognizer returns to Idle right after it has emitted the result.
        QMetaObject::invokeMethod(this, [this] { advance(); }, Qt::QueuedConnection);
    }

    void finish()
    {
        m_step = Step::Done;
        m_timeout.stop();
        out() << "Recognizer states: " << m_states.join(QStringLiteral(" -> ")) << "\n";
        out().flush();
        m_exitCode = 0;
        QCoreApplication::exit(0);
    }

    void fail(const QString& why)
    {
        if (m_step == Step::Done)
            return;
        m_step = Step::Done;
        errorLine(QStringLiteral("Failed: ") + why);
        m_exitCode = 1;
        QCoreApplication::exit(1);
    }

    Language m_language;
    bool m_listening = false;
    QString m_promptFolder;
    std::size_t m_spokenPrompts = 0;
    std::unique_ptr<Recognizer> m_recognizer;
    std::unique_ptr<Prompter> m_prompter;
    QTimer m_timeout;
    Step m_step = Step::Connecting;
    bool m_promptStarted = false;
    bool m_promptFailed = false; // the server could not play the prompt
    QStringList m_states;
    int m_exitCode = 1;
    RecognizerResult::ResultType m_resultType = RecognizerResult::NotRecognized;
    RecognizerResult m_result;
};

} // namespace

// Exit codes: 0 the command ran and its result was rewritten, 1 a step failed (the lines on
// standard error say which and why), 2 the command line or the result file cannot be used.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kov-demohost"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one voice command against the simulated speech server, prints what the host receives, "
        "and how the context manager rewrites it against the car's sample data.\n"
        "Exits with 0 when every step worked, 1 when one failed (standard error says why), "
        "2 when the command line or the result file cannot be used."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption verboseOption(QStringList{"v", "verbose"}, QStringLiteral("Show the libraries' log."));
    const QCommandLineOption languageOption(QStringList{"l", "language"},
                                            QStringLiteral("Recognizer and prompter language (default en_US)."),
                                            QStringLiteral("iso"), QStringLiteral("en_US"));
    const QCommandLineOption listOption(QStringList{"list"}, QStringLiteral("Name the bundled sample results."));
    const QCommandLineOption audioOption(QStringList{"audio"},
                                         QStringLiteral("Speak the command: the simulated server recognises this WAV "
                                                        "file (16 kHz mono 16-bit; other rates are converted)."),
                                         QStringLiteral("file.wav"));
    const QCommandLineOption listenOption(QStringList{"listen"},
                                          QStringLiteral("Speak the command into the microphone (the default capture "
                                                         "device, through PulseAudio or PipeWire)."));
    parser.addOption(verboseOption);
    parser.addOption(audioOption);
    parser.addOption(listenOption);
    parser.addOption(languageOption);
    parser.addOption(listOption);
    const QCommandLineOption promptsOption(
        QStringList{"prompts-to"},
        QStringLiteral("Speak the prompts into WAV files in this folder (made if missing): prompt-1.wav, ..."),
        QStringLiteral("folder"));
    parser.addOption(promptsOption);
    parser.addPositionalArgument(QStringLiteral("sample|result.json"),
                                 QStringLiteral("A bundled sample's name (see --list) or the server's recognition "
                                                "result as a JSON file (default: the sample %1).")
                                     .arg(QLatin1String(DefaultSample)));
    // Every command line it cannot use ends alike: what is wrong, the usage, exit code 2.
    const auto refuse = [&parser](const QString& why) {
        errorLine(why + QLatin1Char('\n'));
        errorLine(parser.helpText());
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser.errorText());
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return refuse(QStringLiteral("Too many arguments: one sample or result file, not %1 (%2)")
                          .arg(positional.size())
                          .arg(positional.join(QStringLiteral(", "))));

    if (parser.isSet(listOption)) {
        out() << "Bundled sample results (kov-demohost <name>):\n";
        for (const Sample& sample : Samples)
            out() << "  " << QString::fromLatin1(sample.name).leftJustified(19) << sample.what << "\n";
        out().flush();
        return 0;
    }

    verboseLog = parser.isSet(verboseOption);
    qInstallMessageHandler(messageHandler);

    const Language language = convertIsoToLanguageId(parser.value(languageOption).toLatin1());
    if (language == Language_None || language == Language_00_00)
        return refuse(QStringLiteral("Unknown language: ") + parser.value(languageOption));

    // Spoken: the server's real mode hears the file or the microphone.
    const bool spoken = parser.isSet(audioOption) || parser.isSet(listenOption);
    if (spoken) {
        std::string why;
        if (!NuanceSim::Simulator::realEngineAvailable(&why)) {
            errorLine(QStringLiteral("Cannot listen: the simulated speech server has no real mode here (%1)")
                          .arg(QString::fromStdString(why)));
            return 2;
        }
        if (parser.isSet(audioOption) && parser.isSet(listenOption)) {
            return refuse(QStringLiteral("Give either --audio or --listen, not both"));
        }
        if (parser.isSet(audioOption) && !QFileInfo(parser.value(audioOption)).isFile()) {
            errorLine(QStringLiteral("Cannot read %1: no such file").arg(parser.value(audioOption)));
            return 2;
        }
    }

    // The result the simulated server answers with: a bundled sample by name, or the user's file.
    const QString given = positional.isEmpty() ? QString::fromLatin1(DefaultSample) : positional.first();
    const bool sample = isSample(given);
    const QString resultPath = sample ? sampleResource(given) : given;
    QByteArray json;
    if (spoken) {
        // Nothing scripted: the server answers with what it hears.
    } else if (sample) {
        QFile resultFile(resultPath);
        if (!resultFile.open(QIODevice::ReadOnly)) {
            errorLine(QStringLiteral("Cannot read %1: %2").arg(resultPath, resultFile.errorString()));
            return 2;
        }
        json = resultFile.readAll();
    } else {
        // Only a regular file, and never more of it than the server may answer with: a pipe
        // would block the host, a device would never end.
        QString why;
        switch (Kov::readRegularFile(resultPath, RecognizerResultParser::MaxAnswerSize, &json, &why)) {
        case Kov::RegularFileStatus::Read:
            break;
        case Kov::RegularFileStatus::Folder:
            errorLine(QStringLiteral("Cannot read %1: it is a folder, not a result file").arg(resultPath));
            return 2;
        case Kov::RegularFileStatus::NotRegular:
            errorLine(QStringLiteral("Cannot read %1: it is not a regular file (a pipe, socket or device)")
                          .arg(resultPath));
            return 2;
        case Kov::RegularFileStatus::TooLarge:
            errorLine(QStringLiteral("Cannot use %1: the file is larger than the answer limit of %2 bytes (%3 MB)")
                          .arg(resultPath)
                          .arg(RecognizerResultParser::MaxAnswerSize)
                          .arg(RecognizerResultParser::MaxAnswerSize / (1024 * 1024)));
            return 2;
        default:
            errorLine(QStringLiteral("Cannot read %1: %2 (name a result file or a sample of --list)")
                          .arg(resultPath, why));
            return 2;
        }
    }
    const QString fault = spoken ? QString() : checkRecognitionResult(json);
    if (!fault.isEmpty()) {
        errorLine(QStringLiteral("Cannot use %1: %2").arg(resultPath, fault));
        return 2;
    }

    // The prompts' folder, checked before anything starts.
    QString promptFolder;
    if (parser.isSet(promptsOption)) {
        const QString given = parser.value(promptsOption);
        const QFileInfo info(given);
        if (given.isEmpty() || (info.exists() && !info.isDir())) {
            errorLine(QStringLiteral("Cannot speak the prompts into \"%1\": it is not a folder").arg(given));
            return 2;
        }
        if (!QDir().mkpath(given)) {
            errorLine(QStringLiteral("Cannot speak the prompts into \"%1\": the folder cannot be made").arg(given));
            return 2;
        }
        promptFolder = QFileInfo(given).absoluteFilePath();
    }

    // Never write into the machine's real /dev/shmem or /mnt/share: without a platform root of the
    // caller's, everything goes below a temporary folder that is removed at the end.
    std::unique_ptr<QTemporaryDir> temporaryRoot;
    if (Kov::platformRoot().isEmpty()) {
        temporaryRoot.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kov-demohost-XXXXXX")));
        if (!temporaryRoot->isValid()) {
            errorLine(QStringLiteral("Failed: cannot create a temporary folder: ") + temporaryRoot->errorString());
            return 1;
        }
        qputenv("KOV_PLATFORM_ROOT", temporaryRoot->path().toUtf8());
    }
    // The installed speech data of the language, which the platform provides; the folders the
    // libraries write into they make themselves. A root where even these cannot be made (a file,
    // a link to nothing, a folder of someone else's) is reported here, before anything starts.
    const QString iso = QString::fromLatin1(convertLanguageIdToIso(language));
    for (const QString& folder : {QStringLiteral("/opt/speech/data/grammar/") + iso,
                                  QStringLiteral("/opt/speech/data/tts/languages/") + iso}) {
        if (!Kov::makePlatformFolder(Kov::platformPath(folder))) {
            errorLine(QStringLiteral("Failed: the platform root %1 cannot be used (the warning above says why)")
                          .arg(Kov::platformRoot()));
            return 1;
        }
    }

    if (!provideStaticVocabularyTexts(iso))
        return 1;

    out() << "Kov demo host: one voice command against the simulated speech server\n";
    out() << "  platform root: " << Kov::platformRoot() << (temporaryRoot ? " (temporary)" : "") << "\n";
    if (spoken) {
        NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
        simulator.setEngine(NuanceSim::Engine::Real);
        if (parser.isSet(audioOption))
            simulator.setAudioFiles({QFileInfo(parser.value(audioOption)).absoluteFilePath().toStdString()});
        else
            simulator.setMicrophoneInput(true);
        // The server knows the car's sample data as the vocabulary files the client uploads.
        const QString folder = Kov::platformPath(QStringLiteral("/dev/shmem"));
        QDir().mkpath(folder);
        for (const auto& file : {std::make_pair("contacts.eco", "contact"), std::make_pair("media.eco", ""),
                                 std::make_pair("stations.eco", "station"), std::make_pair("cities.eco", "city"),
                                 std::make_pair("streets.eco", "street")}) {
            const QString target = folder + QStringLiteral("/demohost-") + QLatin1String(file.first);
            QFile::remove(target);
            std::string why;
            if (!QFile::copy(QStringLiteral(":/demohost/samples/vocabulary/") + QLatin1String(file.first), target)
                || !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                || !simulator.loadVocabularyFile(target.toStdString(), file.second, &why)) {
                errorLine(QStringLiteral("Failed: cannot give the server its vocabulary %1: %2")
                              .arg(target, QString::fromStdString(why)));
                return 1;
            }
        }
        out() << "  server's answer: what it hears "
              << (parser.isSet(audioOption) ? QStringLiteral("in ") + parser.value(audioOption)
                                            : QStringLiteral("from the microphone"))
              << "\n\n";
    } else {
        out() << "  server's answer: " << (sample ? QStringLiteral("the bundled sample ") + given : resultPath)
              << "\n\n";
    }
    out().flush();

    int exitCode = 1;
    {
        DemoHost host(json, language, promptFolder);
        host.run();
        app.exec();
        exitCode = host.exitCode();
        if (exitCode == 0)
            exitCode = runContextRoad(host.resultType(), host.result(), language);
        if (exitCode == 0)
            exitCode = runMostShow();
    }
    if (exitCode == 0)
        out() << "Done.\n";
    out().flush();
    NluServiceManager::instance()->disconnectFromServer();
    return exitCode;
}
