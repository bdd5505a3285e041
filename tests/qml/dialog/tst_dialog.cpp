// Runs the QML test cases of this folder with the QML modules of the build, against the simulated
// speech server and an address book and call list of the services stand-in: the C++ a PC host
// needs besides loading its QML.

#include "tempplatformroot.h"

#include "core/call.h"
#include "nuanceapi/nuancesimulator.h"
#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "speech/navigationvocabulary.h"
#include "speech/recognizer.h"

#include <QDateTime>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

namespace {

// Two readings of the name: Anna first, as the recognizer heard it; the call history puts Hanna first.
const char* const ServerAnswer = R"({"results": [{
    "intent": "INTENT_Phone_DialByContact", "tconf": "650", "intent_ortho": "call anna on mobile",
    "entrylist": [
        {"origin": "onboard", "slot_conf": 520, "RECOG_SLOT_Com_ContactID": "1",
         "RECOG_SLOT_Com_ContactName": "anna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"},
        {"origin": "onboard", "slot_conf": 310, "RECOG_SLOT_Com_ContactID": "2",
         "RECOG_SLOT_Com_ContactName": "hanna", "RECOG_SLOT_Com_Phonetype": "SpeechPhoneType_Mobile"}]}]})";

} // namespace

// What the QML tests ask of the simulated server.
class Server : public QObject
{
    Q_OBJECT

public:
    // Whether recognitions are held (no answer until aborted) or answered at once.
    Q_INVOKABLE void holdRecognitions(bool hold)
    {
        NuanceSim::Simulator::instance().setReply(NuanceSim::Fb::Recog,
                                                  hold ? NuanceSim::Reply::Never : NuanceSim::Reply::Immediate);
    }
    // Whether prompts are held (playing until stopped) or played out at once.
    Q_INVOKABLE void holdPrompts(bool hold)
    {
        NuanceSim::Simulator::instance().setReply(NuanceSim::Fb::PromptPlay,
                                                  hold ? NuanceSim::Reply::Never : NuanceSim::Reply::Immediate);
    }
    // Whether the server refuses to save its persistent data.
    Q_INVOKABLE void refuseSaving(bool refuse)
    {
        NuanceSim::Simulator::instance().setCallStatus(NuanceSim::Fb::PersistenceWrite,
                                                       refuse ? nuance_natp_FB_STATUS_FAILED : nuance_natp_FB_STATUS_OK);
    }
    // Whether the server answers that it did not load navigation vocabularies.
    Q_INVOKABLE void failNavigationUploads(bool fail)
    {
        NuanceSim::Simulator::instance().setResultStatus(NuanceSim::Fb::NaviContextChanged,
                                                         fail ? nuance_natp_FB_STATUS_FAILED : nuance_natp_FB_STATUS_OK);
    }
    // What a host's C++ does beside the screen: hands a navigation data file to the recognizer's
    // navigation vocabulary. The file's path, empty when it could not be written.
    Q_INVOKABLE QString uploadNavigationFile(QObject* recognizer)
    {
        auto* const target = qobject_cast<Recognizer*>(recognizer);
        const QString path = m_folder.filePath(QStringLiteral("states.eco"));
        QFile file(path);
        if (!target || !m_folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write("states") != 6)
            return QString();
        file.close();
        target->navigationVocabulary()->add(path, NavigationVocabulary_States, FileType_Eco, UpdateAction_FullUpdate);
        return path;
    }

private:
    QTemporaryDir m_folder;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_root.reset(new TempPlatformRoot(TempPlatformRoot::Empty));
        NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, ServerAnswer);

        const PimContact anna(1, QStringLiteral("Anna"), QStringLiteral("Berg"),
                              {PimPhoneNumber(QStringLiteral("+49 170 1111111"), PimPhoneNumber::Mobile)});
        const PimContact hanna(2, QStringLiteral("Hanna"), QStringLiteral("Kurz"),
                               {PimPhoneNumber(QStringLiteral("+49 171 2222222"), PimPhoneNumber::Mobile)});
        // Made here: the application object exists only now.
        m_addressBook.reset(new PimService);
        m_mobileOffice.reset(new MobileOfficeController);
        m_addressBook->setContacts({anna, hanna});
        QList<Call> calls;
        const QDateTime start(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC);
        for (const PimContact& contact : {hanna, hanna, hanna, anna}) {
            Call call;
            call.index = quint16(calls.size() + 1);
            call.phoneNumber = contact.phoneNumbers().first().number();
            call.contactId = contact.id();
            call.dateTime = start.addSecs(3600 * calls.size());
            call.deviceAddress = QByteArray::fromHex("a1a2a3a4a5a6");
            calls.append(call);
        }
        m_mobileOffice->setCalls(calls);
        m_addressBook->registerService();
        m_mobileOffice->registerService();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral(KOV_QML_BUILD_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("server"), &m_server);
    }

private:
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_addressBook;
    std::unique_ptr<MobileOfficeController> m_mobileOffice;
    Server m_server;
};

QUICK_TEST_MAIN_WITH_SETUP(dialog, Setup)

#include "tst_dialog.moc"
