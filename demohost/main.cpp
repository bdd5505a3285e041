// The demo host: plays the host HMI process for one voice command. It brings the speech service
// up against the simulated speech server, plays a prompt, listens with a few rules, lets the
// server answer with a recognition result (the bundled sample or a JSON file given on the command
// line, or what the server's real mode hears in a WAV file or from the microphone) and prints
// what the host receives.

#include "speech/dialogspecgen.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "contextroad.h"
#include "mostshow.h"
#include "resultcheck.h"
#include "resultprinter.h"
#include "voicecommand.h"

#include "core/platformpath.h"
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
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

const char* const DefaultSample = "contact-call";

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

// Installs the handler above; --verbose also turns on the libraries' debug lines, which are off by
// default (QT_LOGGING_RULES, applied after these rules, still decides).
void installLog(bool verbose)
{
    verboseLog = verbose;
    if (verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("kov.*.debug=true"));
    qInstallMessageHandler(messageHandler);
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

// The platform's static vocabulary texts of the language (the menus the recognizer knows), as
// the head unit installs them with its speech data; a file that is there already is left as it
// is. False, with the reason on standard error, when it cannot be written.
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

// Everything one run knows, filled step by step.
struct Run
{
    QCommandLineParser parser;
    QCommandLineOption verboseOption{QStringList{"v", "verbose"}, QStringLiteral("Show the libraries' log.")};
    QCommandLineOption languageOption{QStringList{"l", "language"},
                                      QStringLiteral("Recognizer and prompter language (default en_US)."),
                                      QStringLiteral("iso"), QStringLiteral("en_US")};
    QCommandLineOption listOption{QStringList{"list"}, QStringLiteral("Name the bundled sample results.")};
    QCommandLineOption audioOption{QStringList{"audio"},
                                   QStringLiteral("Speak the command: the simulated server recognises this WAV "
                                                  "file (16 kHz mono 16-bit; other rates are converted)."),
                                   QStringLiteral("file.wav")};
    QCommandLineOption listenOption{QStringList{"listen"},
                                    QStringLiteral("Speak the command into the microphone (the default capture "
                                                   "device, through PulseAudio or PipeWire).")};
    QCommandLineOption enrolOption{
        QStringList{"enrol"},
        QStringLiteral("Enrol a speaker's own voice instead of running a command: the speaker reads the enrolment "
                       "sentences (the WAV files given, one per sentence in order, or else into the microphone), "
                       "the speaker's adaptation is computed and kept under KOV_PLATFORM_ROOT, which must be set, "
                       "and the next spoken commands there apply it."),
        QStringLiteral("speaker")};
    QCommandLineOption sentencesOption{QStringList{"sentences"},
                                       QStringLiteral("With --enrol: how many sentences are read (default 20)."),
                                       QStringLiteral("count"), QStringLiteral("20")};
    QCommandLineOption promptsOption{
        QStringList{"prompts-to"},
        QStringLiteral("Speak the prompts into WAV files in this folder (made if missing): prompt-1.wav, ..."),
        QStringLiteral("folder")};

    Language language = Language_None;
    bool spoken = false;   // the server's real mode hears the file or the microphone
    QString given;         // the sample's name or the result file
    bool sample = false;
    QString resultPath;
    QByteArray json;       // the scripted answer; empty when spoken
    QString promptFolder;
    std::unique_ptr<QTemporaryDir> temporaryRoot;
};

// A step answers Continue, or the code the program exits with.
const int Continue = -1;

// Every command line it cannot use ends alike: what is wrong, the usage, exit code 2.
int refuse(const Run& run, const QString& why)
{
    errorLine(why + QLatin1Char('\n'));
    errorLine(run.parser.helpText());
    return 2;
}

// What a file named on the command line is, when it is not a file that can be read: "" for a
// regular file.
QString fileKindFault(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file (a pipe, socket or device)");
    return QString();
}

// --enrol: the speaker reads the sentences (the files given, or into the microphone), the adaptation
// is computed with its progress shown, and kept under the caller's platform root.
int runEnrolment(Run& run)
{
    const QString speaker = run.parser.value(run.enrolOption);
    const QStringList files = run.parser.positionalArguments();
    bool counted = false;
    const int sentences = run.parser.value(run.sentencesOption).toInt(&counted);
    if (!counted)
        return refuse(run, QStringLiteral("--sentences takes a number, not \"%1\"").arg(run.parser.value(run.sentencesOption)));
    if (Kov::platformRoot().isEmpty()) {
        errorLine(QStringLiteral("Cannot enrol: set KOV_PLATFORM_ROOT to the folder the speaker's adaptation is kept "
                                 "in (a temporary one would be gone at the end)"));
        return 2;
    }
    if (!files.isEmpty() && files.size() != sentences)
        return refuse(run, QStringLiteral("--enrol reads %1 sentences: give %1 WAV files, one per sentence in order, "
                                          "or none to read them into the microphone (%2 given)")
                               .arg(sentences)
                               .arg(files.size()));
    std::string why;
    if (!NuanceSim::Simulator::realEngineAvailable(&why)) {
        errorLine(QStringLiteral("Cannot enrol: the simulated speech server has no real mode here (%1)")
                      .arg(QString::fromStdString(why)));
        return 2;
    }
    NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
    if (!simulator.startEnrolment(speaker.toStdString(), sentences, &why)) {
        errorLine(QStringLiteral("Cannot enrol: ") + QString::fromStdString(why));
        return 2;
    }
    out() << "Kov demo host: enrolling speaker " << speaker << " (platform root " << Kov::platformRoot() << ")\n";
    for (int i = 0; i < sentences; ++i) {
        const QString sentence = QString::fromStdString(simulator.nextEnrolmentSentence());
        out() << QStringLiteral("  %1/%2 ").arg(i + 1).arg(sentences) << "\"" << sentence << "\"\n";
        out().flush();
        bool taken = false;
        if (!files.isEmpty()) {
            taken = simulator.addEnrolmentAudio(QFile::encodeName(files.at(i)).toStdString(), &why);
        } else {
            taken = simulator.recordEnrolmentSentence(&why) && simulator.waitForEnrolment()
                && simulator.enrolmentStatus().sentencesRead == i + 1;
            if (!taken && why.empty())
                why = simulator.enrolmentStatus().reason;
        }
        if (!taken) {
            if (!files.isEmpty()) {
                errorLine(QStringLiteral("Failed: %1: %2").arg(files.at(i), QString::fromStdString(why)));
                simulator.cancelEnrolment();
                return 1;
            }
            // A microphone that does not open or fails ends the enrolment; a recording refused
            // (no speech, cut off) is read again.
            if (simulator.enrolmentStatus().error == NuanceSim::EnrolmentError::Unreadable
                || simulator.enrolmentStatus().error == NuanceSim::EnrolmentError::NotReading) {
                errorLine(QStringLiteral("Failed: ") + QString::fromStdString(why));
                simulator.cancelEnrolment();
                return 1;
            }
            errorLine(QStringLiteral("  not taken (%1): say it again").arg(QString::fromStdString(why)));
            --i;
            why.clear();
        }
    }
    if (!simulator.finishEnrolment(&why)) {
        errorLine(QStringLiteral("Failed: ") + QString::fromStdString(why));
        return 1;
    }
    out() << "Adapting ...\n";
    out().flush();
    simulator.waitForEnrolment(std::chrono::seconds(NuanceSim::Simulator::MaxAdaptationSeconds + 30));
    const NuanceSim::EnrolmentStatus status = simulator.enrolmentStatus();
    if (status.state != NuanceSim::EnrolmentState::Done) {
        errorLine(QStringLiteral("Failed: the adaptation was refused (%1): %2")
                      .arg(QString::fromStdString(NuanceSim::enrolmentErrorName(status.error)),
                           QString::fromStdString(status.reason)));
        return 1;
    }
    out() << "Done: speaker " << speaker << " is chosen; spoken commands under this platform root apply it.\n";
    out().flush();
    return 0;
}

int readCommandLine(Run& run)
{
    QCommandLineParser& parser = run.parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one voice command against the simulated speech server, prints what the host receives, "
        "and how the context manager rewrites it against the car's sample data.\n"
        "Exits with 0 when every step worked, 1 when one failed (standard error says why), "
        "2 when the command line, the result file or the audio file cannot be used."));
    parser.addHelpOption();
    for (const QCommandLineOption* option : {&run.verboseOption, &run.audioOption, &run.listenOption,
                                             &run.languageOption, &run.listOption, &run.promptsOption,
                                             &run.enrolOption, &run.sentencesOption})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("sample|result.json"),
                                 QStringLiteral("A bundled sample's name (see --list) or the server's recognition "
                                                "result as a JSON file (default: the sample %1). Not with --audio "
                                                "or --listen, which hear the command instead.")
                                     .arg(QLatin1String(DefaultSample)));
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(run, parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(run.enrolOption)) {
        installLog(parser.isSet(run.verboseOption));
        return runEnrolment(run);
    }
    if (positional.size() > 1)
        return refuse(run, QStringLiteral("Too many arguments: one sample or result file, not %1 (%2)")
                               .arg(positional.size())
                               .arg(positional.join(QStringLiteral(", "))));
    // A spoken command's result is what the server heard: a sample or result file beside it would
    // be dropped unseen.
    const bool spokenOption = parser.isSet(run.audioOption) || parser.isSet(run.listenOption);
    if (spokenOption && !positional.isEmpty())
        return refuse(run, QStringLiteral("Give either a sample or result file (%1) or a spoken command (%2), not "
                                          "both: the spoken command's result is what the server hears")
                               .arg(positional.first(),
                                    parser.isSet(run.audioOption) ? QStringLiteral("--audio") : QStringLiteral("--listen")));
    if (parser.isSet(run.listOption)) {
        out() << "Bundled sample results (kov-demohost <name>):\n";
        for (const Sample& sample : Samples)
            out() << "  " << QString::fromLatin1(sample.name).leftJustified(19) << sample.what << "\n";
        out().flush();
        return 0;
    }
    installLog(parser.isSet(run.verboseOption));

    run.language = convertIsoToLanguageId(parser.value(run.languageOption).toLatin1());
    if (run.language == Language_None || run.language == Language_00_00)
        return refuse(run, QStringLiteral("Unknown language: ") + parser.value(run.languageOption));
    run.spoken = spokenOption;
    run.given = positional.isEmpty() ? QString::fromLatin1(DefaultSample) : positional.first();
    run.sample = isSample(run.given);
    run.resultPath = run.sample ? sampleResource(run.given) : run.given;
    return Continue;
}

// Spoken: the server's real mode must be there, and an audio file one it can listen to.
int checkSpokenInput(Run& run)
{
    if (!run.spoken)
        return Continue;
    std::string why;
    if (!NuanceSim::Simulator::realEngineAvailable(&why)) {
        errorLine(QStringLiteral("Cannot listen: the simulated speech server has no real mode here (%1)")
                      .arg(QString::fromStdString(why)));
        return 2;
    }
    if (run.parser.isSet(run.audioOption) && run.parser.isSet(run.listenOption))
        return refuse(run, QStringLiteral("Give either --audio or --listen, not both"));
    if (!run.parser.isSet(run.audioOption))
        return Continue;
    const QString audio = run.parser.value(run.audioOption);
    const QString fault = fileKindFault(audio);
    if (!fault.isEmpty()) {
        errorLine(QStringLiteral("Cannot read %1: %2").arg(audio, fault));
        return 2;
    }
    // The server's own reader says what is wrong with it (its reason names the file).
    if (!NuanceSim::Simulator::checkAudioFile(QFile::encodeName(audio).toStdString(), &why)) {
        errorLine(QStringLiteral("Cannot use the audio file %1").arg(QString::fromStdString(why)));
        return 2;
    }
    return Continue;
}

// The result the simulated server answers with: a bundled sample by name, or the user's file.
int readResult(Run& run)
{
    if (run.spoken)
        return Continue; // nothing scripted: the server answers with what it hears
    const QString& path = run.resultPath;
    if (run.sample) {
        QFile resultFile(path);
        if (!resultFile.open(QIODevice::ReadOnly)) {
            errorLine(QStringLiteral("Cannot read %1: %2").arg(path, resultFile.errorString()));
            return 2;
        }
        run.json = resultFile.readAll();
    } else {
        // Only a regular file, and never more of it than the server may answer with: a pipe
        // would block the host, a device would never end.
        QString why;
        switch (Kov::readRegularFile(path, RecognizerResultParser::MaxAnswerSize, &run.json, &why)) {
        case Kov::RegularFileStatus::Read:
            break;
        case Kov::RegularFileStatus::Folder:
            errorLine(QStringLiteral("Cannot read %1: it is a folder, not a result file").arg(path));
            return 2;
        case Kov::RegularFileStatus::NotRegular:
            errorLine(QStringLiteral("Cannot read %1: it is not a regular file (a pipe, socket or device)").arg(path));
            return 2;
        case Kov::RegularFileStatus::TooLarge:
            errorLine(QStringLiteral("Cannot use %1: the file is larger than the answer limit of %2 bytes (%3 MB)")
                          .arg(path)
                          .arg(RecognizerResultParser::MaxAnswerSize)
                          .arg(RecognizerResultParser::MaxAnswerSize / (1024 * 1024)));
            return 2;
        default:
            errorLine(QStringLiteral("Cannot read %1: %2 (name a result file or a sample of --list)").arg(path, why));
            return 2;
        }
    }
    const QString fault = checkRecognitionResult(run.json);
    if (!fault.isEmpty()) {
        errorLine(QStringLiteral("Cannot use %1: %2").arg(path, fault));
        return 2;
    }
    return Continue;
}

// The prompts' folder, checked before anything starts.
int makePromptFolder(Run& run)
{
    if (!run.parser.isSet(run.promptsOption))
        return Continue;
    const QString given = run.parser.value(run.promptsOption);
    const QFileInfo info(given);
    if (given.isEmpty() || (info.exists() && !info.isDir())) {
        errorLine(QStringLiteral("Cannot speak the prompts into \"%1\": it is not a folder").arg(given));
        return 2;
    }
    if (!QDir().mkpath(given)) {
        errorLine(QStringLiteral("Cannot speak the prompts into \"%1\": the folder cannot be made").arg(given));
        return 2;
    }
    run.promptFolder = QFileInfo(given).absoluteFilePath();
    return Continue;
}

// Never write into the machine's real /dev/shmem or /mnt/share: without a platform root of the
// caller's, everything goes below a temporary folder that is removed at the end. The installed
// speech data of the language the platform provides; the folders the libraries write into they
// make themselves. A root where even these cannot be made (a file, a link to nothing, a folder of
// someone else's) is reported here, before anything starts.
int preparePlatformRoot(Run& run)
{
    if (Kov::platformRoot().isEmpty()) {
        run.temporaryRoot.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kov-demohost-XXXXXX")));
        if (!run.temporaryRoot->isValid()) {
            errorLine(QStringLiteral("Failed: cannot create a temporary folder: ") + run.temporaryRoot->errorString());
            return 1;
        }
        qputenv("KOV_PLATFORM_ROOT", run.temporaryRoot->path().toUtf8());
    }
    const QString iso = QString::fromLatin1(convertLanguageIdToIso(run.language));
    for (const QString& folder : {QStringLiteral("/opt/speech/data/grammar/") + iso,
                                  QStringLiteral("/opt/speech/data/tts/languages/") + iso}) {
        if (!Kov::makePlatformFolder(Kov::platformPath(folder))) {
            errorLine(QStringLiteral("Failed: the platform root %1 cannot be used (the warning above says why)")
                          .arg(Kov::platformRoot()));
            return 1;
        }
    }
    return provideStaticVocabularyTexts(iso) ? Continue : 1;
}

// Spoken: the server listens, and knows the car's sample data as the vocabulary files the
// client uploads.
int prepareListening(Run& run)
{
    if (!run.spoken)
        return Continue;
    NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
    simulator.setEngine(NuanceSim::Engine::Real);
    if (run.parser.isSet(run.audioOption))
        simulator.setAudioFiles({QFileInfo(run.parser.value(run.audioOption)).absoluteFilePath().toStdString()});
    else
        simulator.setMicrophoneInput(true);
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
    return Continue;
}

int introduce(Run& run)
{
    out() << "Kov demo host: one voice command against the simulated speech server\n";
    out() << "  platform root: " << Kov::platformRoot() << (run.temporaryRoot ? " (temporary)" : "") << "\n";
    if (run.spoken) {
        out() << "  server's answer: what it hears "
              << (run.parser.isSet(run.audioOption) ? QStringLiteral("in ") + run.parser.value(run.audioOption)
                                                    : QStringLiteral("from the microphone"))
              << "\n\n";
    } else {
        out() << "  server's answer: "
              << (run.sample ? QStringLiteral("the bundled sample ") + run.given : run.resultPath) << "\n\n";
    }
    out().flush();
    return Continue;
}

// The command itself, then what the context manager and the MOST service make of it.
int runCommand(Run& run)
{
    const VoiceCommandOutcome command = runVoiceCommand(run.json, run.language, run.promptFolder, verboseLog);
    int exitCode = command.exitCode;
    if (exitCode == 0)
        exitCode = runContextRoad(command.type, command.result, run.language);
    if (exitCode == 0)
        exitCode = runMostShow();
    if (exitCode == 0)
        out() << "Done.\n";
    out().flush();
    NluServiceManager::instance()->disconnectFromServer();
    return exitCode;
}

} // namespace

// Exit codes: 0 the command ran and its result was rewritten, 1 a step failed (the lines on
// standard error say which and why), 2 the command line, the result file or the audio file cannot
// be used (nothing was started).
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kov-demohost"));
    Run run;
    int exitCode = Continue;
    for (int (*step)(Run&) : {readCommandLine, checkSpokenInput, readResult, makePromptFolder, preparePlatformRoot,
                              prepareListening, introduce, runCommand}) {
        exitCode = step(run);
        if (exitCode != Continue)
            break;
    }
    return exitCode;
}
