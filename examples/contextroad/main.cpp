// The whole road of one voice command: the simulated speech server recognises "call anna on
// mobile", the context manager rewrites the result against the address book and call history that
// the sibling services stand-in serves, and the host prints the rewritten result.
//
// Build it against an install (see examples/README.md) and run it without arguments. It works
// below KOV_PLATFORM_ROOT when that is set, else below a temporary folder it removes at the end.

#include <context/contextmanager.h>
#include <contextdatabase/contextdatabase.h>
#include <contextdatabase/statistic.h>
#include <core/call.h>
#include <core/platformpath.h>
#include <nuanceapi/nuancesimulator.h>
#include <services/mobileofficecontroller.h>
#include <services/pimservice.h>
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

const int StepTimeoutMs = 30000;

// Two readings of the name: Anna first, as the recognizer heard it.
const char* const ServerAnswer = R"({"results": [{
    "intent": "INTENT_Phone_DialByContact", "tconf": "650", "intent_ortho": "call anna on mobile",
    "entrylist": [
        {"origin": "onboard", "slot_conf": 520, "RECOG_SLOT_Com_ContactID": "1",
         "RECOG_SLOT_Com_ContactName": "anna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"},
        {"origin": "onboard", "slot_conf": 310, "RECOG_SLOT_Com_ContactID": "2",
         "RECOG_SLOT_Com_ContactName": "hanna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"}]}]})";

// Runs the event loop until done() holds or the step's time is up; done() is asked again after
// every event this thread handles, so it must turn true in one (a signal, a queued call).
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

void printResult(const char* title, const RecognizerResult& result)
{
    std::printf("%s:\n", title);
    for (const int key : result.order) {
        const RecognizerIntent intent = result.intents.value(key);
        std::printf("  %s, confidence %d\n", DialogSpec::intentById(intent.id).name.c_str(), int(intent.confidence));
        for (int reading = 0; reading < intent.hints.size(); ++reading) {
            const RecognizerHint& hint = intent.hints.at(reading);
            std::printf("    reading %d, confidence %d:", reading + 1, int(hint.confidence));
            QList<int> slotIds = hint.values.keys();
            std::sort(slotIds.begin(), slotIds.end());
            for (const int slotId : slotIds)
                std::printf(" %s=%s", DialogSpec::slotById(slotId).name.c_str(),
                            slotValue(slotId, hint.values.value(slotId)).c_str());
            std::printf("\n");
        }
    }
}

// The phone's address book and call list, as the sibling services serve them: Hanna is called
// far more often than Anna.
struct Phone
{
    PimService addressBook;
    MobileOfficeController mobileOffice;

    Phone()
    {
        const PimContact anna(1, QStringLiteral("Anna"), QStringLiteral("Berg"),
                              {PimPhoneNumber(QStringLiteral("+49 170 1111111"), PimPhoneNumber::Mobile)});
        const PimContact hanna(2, QStringLiteral("Hanna"), QStringLiteral("Kurz"),
                               {PimPhoneNumber(QStringLiteral("+49 171 2222222"), PimPhoneNumber::Mobile)});
        addressBook.setContacts({anna, hanna});

        QList<Call> calls;
        const QDateTime start(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC);
        for (const PimContact& contact : {hanna, hanna, hanna, hanna, anna}) {
            Call call;
            call.index = quint16(calls.size() + 1);
            call.name = contact.firstName() + QLatin1Char(' ') + contact.lastName();
            call.phoneNumber = contact.phoneNumbers().first().number();
            call.contactId = contact.id();
            call.dateTime = start.addSecs(3600 * calls.size());
            call.deviceAddress = QByteArray::fromHex("a1a2a3a4a5a6");
            calls.append(call);
        }
        mobileOffice.setCalls(calls);

        // The context manager finds them by their class names.
        addressBook.registerService();
        mobileOffice.registerService();
    }
};

int run()
{
    NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, ServerAnswer);

    // The services outlive the context manager, which must not be processing when they go.
    Phone phone;
    ContextManager manager;
    manager.setLanguage(Language_en_US);
    Recognizer recognizer;
    Prompter prompter;

    // The call-history harvester fills the context database once it has both services; the manager
    // says when (harvestedChanged()). A root used before holds the calls of earlier runs too.
    std::printf("Context database: %s\n", qPrintable(manager.database()->path()));
    if (!waitFor([&] { return manager.isHarvested(); }))
        return fail("the call history was not harvested into the context database");
    std::printf("Call statistics in the database: %d\n", manager.database()->count<Statistic>());

    // Ready: the speech service is available and neither the recognizer nor the prompter is busy.
    recognizer.setLanguage(Language_en_US);
    prompter.setLanguage(Language_en_US);
    if (!waitFor([&] { return recognizer.isReady(); }))
        return fail("the speech service did not become available");

    // Every result goes straight to the context manager; the host acts on what it hands back.
    QObject::connect(&recognizer, &Recognizer::finished, &manager, &ContextManager::analyze);
    QObject::connect(&recognizer, &Recognizer::finished,
                     [](RecognizerResult::ResultType, const RecognizerResult& result) { printResult("Recognized", result); });
    bool rewritten = false;
    QObject::connect(&manager, &ContextManager::finished,
                     [&](RecognizerResult::ResultType, const RecognizerResult& result) {
                         printResult("Rewritten by the context manager", result);
                         rewritten = true;
                     });
    bool refused = false;
    QObject::connect(&recognizer, &Recognizer::error, [&](Recognizer::Error) { refused = true; });

    // The rules: one intent group by its catalogue name, one by its compiled-in constant.
    const int topLevel = DialogSpec::intentGroupByName("INTENTGROUP_TOPLEVEL");
    if (!topLevel)
        return fail("the dialog catalogue lacks INTENTGROUP_TOPLEVEL");
    recognizer.setRules(QList<quint16>{quint16(topLevel), quint16(gen::INTENTGROUP_PHONE)});
    recognizer.start();
    // The manager's worker may still be ending when finished() arrives; its destructor waits for it.
    if (!waitFor([&] { return refused || rewritten; }))
        return fail("no rewritten result");
    if (refused)
        return fail("the recognizer refused the start");
    return 0;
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    QTemporaryDir temporaryRoot;
    if (qEnvironmentVariableIsEmpty("KOV_PLATFORM_ROOT")) {
        if (!temporaryRoot.isValid())
            return fail("cannot create a temporary platform root");
        qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(temporaryRoot.path()));
    }
    if (!provideStaticVocabularyTexts())
        return fail("cannot write the static vocabulary texts below the platform root");

    const int exitCode = run();
    NluServiceManager::instance()->disconnectFromServer();
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
