// A speech-only host: connects to the simulated speech server, plays a prompt, then listens once
// with two rules chosen by name and prints the result it receives.
//
// Build it against an install (see examples/README.md) and run it without arguments. It works
// below KOV_PLATFORM_ROOT when that is set, else below a temporary folder it removes at the end.

#include <core/platformpath.h>
#include <nuanceapi/nuancesimulator.h>
#include <speech/dialogspec.h>
#include <speech/dialogspecgen.h>
#include <speech/nuance/nlu/nluservicemanager.h>
#include <speech/prompter.h>
#include <speech/recognizer.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// How long one step may take before the host gives up; generous, so a loaded machine passes.
const int StepTimeoutMs = 30000;

// What the simulated server answers to the next recognition: the speech server's JSON, by
// intent and slot names of the dialog catalogue.
const char* const ServerAnswer = R"({"results": [{
    "intent": "INTENT_Phone_DialByContact", "tconf": "650", "intent_ortho": "call anna on mobile",
    "entrylist": [{"origin": "onboard", "slot_conf": 520,
                   "RECOG_SLOT_Com_ContactName": "anna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"}]}]})";

// Runs the event loop until done() holds or the step's time is up. The libraries answer through
// queued signals, so every answer wakes the loop and done() is asked again; done() must turn true
// in one of them, not in another thread.
bool waitFor(const std::function<bool()>& done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(StepTimeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

int fail(const char* why)
{
    std::printf("Failed: %s\n", why);
    return 1;
}

// A slot's value as the host reads it: an enumeration slot holds the position of its member.
std::string slotValue(int slotId, const QString& value)
{
    const DialogSpec::Slot slot = DialogSpec::slotById(slotId);
    bool number = false;
    const uint position = value.toUInt(&number);
    if (slot.type.compare(0, 5, "ENUM_") == 0 && number && position < slot.values.size())
        return slot.values[position];
    return value.toStdString();
}

void printResult(RecognizerResult::ResultType type, const RecognizerResult& result)
{
    const char* const typeNames[] = {"?", "Recognized", "TimedOut", "NotRecognized"};
    std::printf("Result: %s, %d intent(s)\n", typeNames[type >= 1 && type <= 3 ? int(type) : 0],
                int(result.order.size()));
    for (const int key : result.order) {
        const RecognizerIntent intent = result.intents.value(key);
        std::printf("  %s, confidence %d, words \"%s\"\n", DialogSpec::intentById(intent.id).name.c_str(),
                    int(intent.confidence), qPrintable(intent.orthography));
        for (const RecognizerHint& hint : intent.hints) {
            // Slots by id, so the output does not follow the hash's order.
            QList<int> slotIds = hint.values.keys();
            std::sort(slotIds.begin(), slotIds.end());
            for (const int slotId : slotIds)
                std::printf("    %s = %s\n", DialogSpec::slotById(slotId).name.c_str(),
                            slotValue(slotId, hint.values.value(slotId)).c_str());
        }
    }
}

// The speech data the head unit's platform installs: the static vocabulary texts of the language
// (the menus the recognizer knows; this host has none), where the recognizer reads them unless
// HMI_SPEECH_DIR names another folder. Without the file the recognizer warns that it is missing. A
// file that is there already is left as it is.
bool provideStaticVocabularyTexts()
{
    if (qEnvironmentVariableIsSet("HMI_SPEECH_DIR"))
        return true;
    const QString folder = Kov::platformPath(QStringLiteral("/opt/hmi/data/ro/common/speech"));
    const QString path = folder + QStringLiteral("/staticvocab_en_US.json");
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    return Kov::makePlatformFolder(folder) && file.open(QIODevice::WriteOnly) && file.write("[]\n") == 3
        && file.flush();
}

int run()
{
    // The simulated server lives in this process; script its answer before listening.
    NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, ServerAnswer);

    Recognizer recognizer;
    Prompter prompter;
    NluServiceManager* service = NluServiceManager::instance();

    // The service connects once both a recognizer and a prompter language are requested, and is
    // ready when it is Available and both facades are Idle.
    std::printf("Connecting to the simulated speech server\n");
    recognizer.setLanguage(Language_en_US);
    prompter.setLanguage(Language_en_US);
    if (!waitFor([&] {
            return service->state() == NluServiceManager::Available && recognizer.state() == Recognizer::Idle
                && prompter.state() == Prompter::Idle;
        }))
        return fail("the speech service did not become available");

    // A prompt has ended when the prompter has left Idle and come back to it.
    std::printf("Prompt: \"What can I do for you?\"\n");
    bool played = false;
    bool promptRefused = false;
    QObject::connect(&prompter, &Prompter::stateChanged, [&] { played |= prompter.state() == Prompter::Playing; });
    QObject::connect(&prompter, &Prompter::error, [&](Prompter::Error) { promptRefused = true; });
    prompter.play(PromptData::parse(QStringLiteral("What can I do for you?"), PromptContext_Default),
                  PromptContext_Default);
    if (!waitFor([&] { return promptRefused || (played && prompter.state() == Prompter::Idle); }))
        return fail("the prompt did not end");
    if (promptRefused)
        return fail("the prompter refused the prompt");

    // Rules are intent groups; only intents of these groups can be recognised. A group is found
    // by its catalogue name at run time (0 when there is none), or named at compile time by the
    // constants of speech/dialogspecgen.h.
    const int topLevel = DialogSpec::intentGroupByName("INTENTGROUP_TOPLEVEL");
    if (!topLevel)
        return fail("the dialog catalogue lacks INTENTGROUP_TOPLEVEL");
    recognizer.setRules(QList<quint16>{quint16(topLevel), quint16(gen::INTENTGROUP_PHONE)});

    bool finished = false;
    bool refused = false;
    QObject::connect(&recognizer, &Recognizer::finished, [&](RecognizerResult::ResultType type, RecognizerResult result) {
        printResult(type, result);
        finished = true;
    });
    QObject::connect(&recognizer, &Recognizer::error, [&](Recognizer::Error) { refused = true; });
    std::printf("Listening with the rules INTENTGROUP_TOPLEVEL, INTENTGROUP_PHONE\n");
    recognizer.start();
    // The recognizer is Idle again right after it has emitted its result.
    if (!waitFor([&] { return refused || (finished && recognizer.state() == Recognizer::Idle); }))
        return fail("no recognition result");
    if (refused)
        return fail("the recognizer refused the start");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    // Never write into the machine's own /dev/shmem or /mnt/share: without a platform root given,
    // work below a temporary one.
    QTemporaryDir temporaryRoot;
    if (qEnvironmentVariableIsEmpty("KOV_PLATFORM_ROOT")) {
        if (!temporaryRoot.isValid())
            return fail("cannot create a temporary platform root");
        qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(temporaryRoot.path()));
    }
    if (!provideStaticVocabularyTexts())
        return fail("cannot write the static vocabulary texts below the platform root");

    const int exitCode = run();
    // The recognizer and prompter are gone; close the connection before the service is destroyed
    // at exit.
    NluServiceManager::instance()->disconnectFromServer();
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
