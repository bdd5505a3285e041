// Runs the QML voice test cases against the simulated speech server's real mode: what a screen
// chooses (a file, the microphone) and sees (why it could not hear) comes from the modules alone;
// the C++ here is only the stand-ins' set-up a PC host makes (an address book registered with the
// services stand-in and handed to the speech server), plus the test's own spoken files.

#include "spokenaudio.h"
#include "tempplatformroot.h"

#include "nuanceapi/nuancesimulator.h"
#include "services/pimservice.h"
#include "speech/phonetizer.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// What the QML tests need besides the modules: spoken files, and whether the speech server holds
// the address book yet.
class Fixtures : public QObject
{
    Q_OBJECT

public:
    explicit Fixtures(const PimService* addressBook)
        : m_addressBook(addressBook)
    {
    }

    // The text said by the spoken-audio generator's first voice over a noise floor 20 dB below it,
    // with little quiet around it, as the real mode's own tests say their commands, as a WAV file.
    Q_INVOKABLE QString speak(const QString& text)
    {
        std::string error;
        const SpokenAudio::Pcm spoken =
            SpokenAudio::speak(text.toStdString(), SpokenAudio::voices().front(), 20.0, 1000, &error, 200, 200);
        const QString path = m_dir.filePath(QStringLiteral("spoken-%1.wav").arg(++m_count));
        if (spoken.samples.empty() || !NuanceSim::writeWav(path.toStdString(), spoken, &error)) {
            qWarning("Fixtures::speak(): %s", error.c_str());
            return QString();
        }
        return path;
    }

    // A path below the test's own folder; nothing is made there.
    Q_INVOKABLE QString path(const QString& name) const { return m_dir.filePath(name); }

    // The size of the file in bytes; -1 when there is none.
    Q_INVOKABLE qint64 fileSize(const QString& path) const
    {
        const QFileInfo info(path);
        return info.isFile() ? info.size() : -1;
    }

    // Whether the address book's phonetization has been answered and nothing waits behind it.
    Q_INVOKABLE bool addressBookLoaded() const
    {
        const Phonetizer* phonetizer = m_addressBook->phonetizer();
        return phonetizer && phonetizer->isEmpty() && !phonetizer->isActive()
            && NuanceSim::Simulator::instance().waitForCallback(NuanceSim::Callback::ADBResult,
                                                                NuanceSim::Milliseconds(0));
    }

private:
    const PimService* m_addressBook;
    QTemporaryDir m_dir;
    int m_count = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_root.reset(new TempPlatformRoot);
        // The menu texts the platform installs with its speech data: a PC host provides them.
        m_root->writeFile(QStringLiteral("/opt/hmi/data/ro/common/speech/staticvocab_en_US.json"), "[]");
        // The phone's address book, registered with the services stand-in and handed to the
        // speech server: the stand-ins' set-up a PC host makes.
        m_addressBook.reset(new PimService);
        m_addressBook->setContacts(
            {PimContact(1, QStringLiteral("Anna"), QStringLiteral("Berg"),
                        {PimPhoneNumber(QStringLiteral("+49 170 1111111"), PimPhoneNumber::Mobile)}),
             PimContact(2, QStringLiteral("Hanna"), QStringLiteral("Kurz"),
                        {PimPhoneNumber(QStringLiteral("+49 171 2222222"), PimPhoneNumber::Mobile)})});
        m_addressBook->registerService();
        m_addressBook->setPhonetizing(true);
        m_fixtures.reset(new Fixtures(m_addressBook.get()));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral(KOV_QML_BUILD_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), m_fixtures.get());
    }

    void cleanupTestCase()
    {
        m_fixtures.reset();
        m_addressBook.reset();
        m_root.reset();
    }

private:
    std::unique_ptr<TempPlatformRoot> m_root;
    std::unique_ptr<PimService> m_addressBook;
    std::unique_ptr<Fixtures> m_fixtures;
};

QUICK_TEST_MAIN_WITH_SETUP(voice, Setup)

#include "tst_voice.moc"
