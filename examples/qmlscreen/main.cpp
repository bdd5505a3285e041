// An HMI screen written in QML alone (main.qml), run against the simulated speech server and the
// services stand-in. This file only sets up the PC's stand-ins and loads the screen; on the head
// unit the speech server and the platform's services are there, and a host loads its QML alike.
//
// Run it without arguments to use the screen; with --talk it runs one dialog by itself (a prompt,
// then a recognition that the context manager rewrites), prints what it shows and exits; with
// --walk it goes through every part of the screen once (languages, a call, a destination, a
// dictation, a prompt paused, resumed and stopped, an address book change) and exits.
// It works below KOV_PLATFORM_ROOT when that is set, else below a temporary folder.
//
// Without a display: QT_QPA_PLATFORM=offscreen. Offscreen there is no OpenGL, so Qt Quick must draw
// with its software renderer; on Qt 5 set QT_QUICK_BACKEND=software too:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software kov-example-qmlscreen --talk
// This program picks the software renderer by itself when it runs offscreen and no backend is set.

#include <core/call.h>
#include <core/language.h>
#include <nuanceapi/nuancesimulator.h>
#include <services/mobileofficecontroller.h>
#include <services/pimservice.h>
#include <speech/dialogspecgen.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// What the simulated server hears: "call anna on mobile", Anna before Hanna.
const char* const ServerAnswer = R"({"results": [{
    "intent": "INTENT_Phone_DialByContact", "tconf": "650", "intent_ortho": "call anna on mobile",
    "entrylist": [
        {"origin": "onboard", "slot_conf": 520, "RECOG_SLOT_Com_ContactID": "1",
         "RECOG_SLOT_Com_ContactName": "anna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"},
        {"origin": "onboard", "slot_conf": 310, "RECOG_SLOT_Com_ContactID": "2",
         "RECOG_SLOT_Com_ContactName": "hanna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"}]}]})";

// The phone's address book and call list: Hanna is called far more often than Anna.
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
            call.phoneNumber = contact.phoneNumbers().first().number();
            call.contactId = contact.id();
            call.dateTime = start.addSecs(3600 * calls.size());
            call.deviceAddress = QByteArray::fromHex("a1a2a3a4a5a6");
            calls.append(call);
        }
        mobileOffice.setCalls(calls);
        addressBook.registerService();
        mobileOffice.registerService();
        // The book goes to the speech server, as the head unit's platform hands a phone's book
        // over; a screen's change of it (Kov.Standins' AddressBook) goes the same way.
        addressBook.setPhonetizing(true);
    }
};

// The speech data the head unit installs: the static vocabulary texts of each language the
// simulated server has (here one menu in US English, none in the others). Left as they are when
// they are there. False when one cannot be written.
bool provideStaticVocabulary(const QString& platformRoot)
{
    const QString folder = platformRoot + QStringLiteral("/opt/hmi/data/ro/common/speech");
    for (const char* code : {"en_US", "en_GB", "de_DE", "fr_FR", "es_ES", "it_IT", "nl_NL"}) {
        const QString path = folder + QStringLiteral("/staticvocab_%1.json").arg(QLatin1String(code));
        if (QFileInfo::exists(path))
            continue;
        QJsonArray texts;
        if (qstrcmp(code, "en_US") == 0) {
            const QJsonObject entry{{QStringLiteral("key"), 1},
                                    {QStringLiteral("vocabulary"), QStringLiteral("vehicle settings")}};
            texts.append(QJsonObject{{QStringLiteral("intent"), int(gen::INTENT_Car_ShowMenu)},
                                     {QStringLiteral("slot"), QJsonArray{entry}}});
        }
        QFile file(path);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(texts).toJson()) < 0
            || !file.flush())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));

    QTemporaryDir temporaryRoot;
    if (qEnvironmentVariableIsEmpty("KOV_PLATFORM_ROOT")) {
        if (!temporaryRoot.isValid()) {
            std::fprintf(stderr, "Failed: cannot create a temporary platform root\n");
            return 1;
        }
        qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(temporaryRoot.path()));
    }

    // The PC's stand-ins.
    if (!provideStaticVocabulary(qEnvironmentVariable("KOV_PLATFORM_ROOT"))) {
        std::fprintf(stderr, "Failed: cannot write the speech data below the platform root\n");
        return 1;
    }
    NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, ServerAnswer);
    // The screen offers its dictation languages by their codes; a library that reads codes in
    // setAvailableDictationLanguages() itself needs no text of the host's for them.
    for (const Language language : {Language_en_US, Language_en_GB}) {
        if (convertLanguageIdToString(language).isEmpty())
            updateLanguageIdToStringHash(language, convertLanguageIdToIso(language));
    }
    Phone phone;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(KOV_QML_IMPORT_DIR));
    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "Failed: the screen did not load\n");
        return 1;
    }
    return app.exec();
}
