// The C interface of the simulated speech server as a C client uses it: an enumeration argument
// may hold any int. One outside the enumeration's range is refused (status INVALID, the reason in
// the call's record) before it is ever taken as the enumeration, and nothing follows from it.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"
#include "simcclient.h"

#include <QtTest>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <climits>
#include <string>

using namespace NuanceSim;

namespace {

Simulator& sim() { return Simulator::instance(); }

} // namespace

class TestSimCInterface : public QObject
{
    Q_OBJECT

private slots:
    void init() { sim().reset(); }
    void cleanup() { sim().reset(); }
    void enumerationsOutsideTheirRange_data();
    void enumerationsOutsideTheirRange();
    void statusLeftUnsetByTheCaller();
    void everyFunctionBlockListedOnce();
};

void TestSimCInterface::enumerationsOutsideTheirRange_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("violation"); // "" when the call is taken

    const int ok = nuance_natp_FB_STATUS_OK;
    const int invalid = nuance_natp_FB_STATUS_INVALID;
    // Recog: dialog type, prompt type, then the intent groups.
    QTest::newRow("intent group -1") << "Recog" << QVector<int>{1, 1, -1} << invalid << "intentGroups[0] is -1";
    QTest::newRow("intent group INT_MIN after a good one")
        << "Recog" << QVector<int>{1, 1, 105, INT_MIN} << invalid << "intentGroups[1] is -2147483648";
    QTest::newRow("intent group 0") << "Recog" << QVector<int>{1, 1, 0} << ok << "";
    QTest::newRow("intent group 65535") << "Recog" << QVector<int>{1, 1, 65535} << ok << "";
    QTest::newRow("intent group INT_MAX") << "Recog" << QVector<int>{1, 1, INT_MAX} << ok << "";
    QTest::newRow("no intent group") << "Recog" << QVector<int>{1, 1} << ok << "";
    QTest::newRow("dialog type -1") << "Recog" << QVector<int>{-1, 1, 105} << invalid << "dialogType is -1";
    QTest::newRow("recognition prompt type -2") << "Recog" << QVector<int>{1, -2, 105} << invalid << "promptType is -2";
    QTest::newRow("prompt type -1") << "PromptPlay" << QVector<int>{-1, 4} << invalid << "type is -1";
    QTest::newRow("prompt domain -7") << "PromptPlay" << QVector<int>{1, -7} << invalid << "domain is -7";
    QTest::newRow("abort -1") << "Abort" << QVector<int>{-1} << invalid << "fb is -1";
    QTest::newRow("media action -1") << "MediaChanged" << QVector<int>{-1} << invalid << "action is -1";
    QTest::newRow("navigation type -1") << "NaviContextChanged" << QVector<int>{-1, 0, 2} << invalid
                                        << "types[0] is -1";
    QTest::newRow("navigation file type -1") << "NaviContextChanged" << QVector<int>{0, -1, 2} << invalid
                                             << "fileTypes[0] is -1";
    QTest::newRow("navigation action INT_MIN") << "NaviContextChanged" << QVector<int>{0, 0, INT_MIN} << invalid
                                               << "actions[0] is -2147483648";
    QTest::newRow("microphone set-up -1") << "Init" << QVector<int>{-1} << invalid << "microphoneSetup is -1";
}

void TestSimCInterface::enumerationsOutsideTheirRange()
{
    QFETCH(QString, call);
    QFETCH(QVector<int>, values);
    QFETCH(int, status);
    QFETCH(QString, violation);

    nuance_natp_HMI_handle handle = nuance_natp_HMI_create();
    QVERIFY(handle);
    QCOMPARE(nuance_natp_HMI_connect(handle, "/dev/scp_natp"), 1);
    QVERIFY(sim().waitForIdle());
    const std::size_t answersBefore = sim().delivered().size();

    int written = -1;
    std::string function;
    if (call == QLatin1String("Recog")) {
        kovSimCallRecog(handle, values[0], values[1], values.constData() + 2, values.size() - 2, &written);
        function = functionName(Fb::Recog);
    } else if (call == QLatin1String("PromptPlay")) {
        kovSimCallPromptPlay(handle, values[0], values[1], &written);
        function = functionName(Fb::PromptPlay);
    } else if (call == QLatin1String("Abort")) {
        kovSimCallAbort(handle, values[0], &written);
        function = functionName(Fb::Abort);
    } else if (call == QLatin1String("MediaChanged")) {
        kovSimCallMediaChanged(handle, values[0], &written);
        function = functionName(Fb::MediaChanged);
    } else if (call == QLatin1String("NaviContextChanged")) {
        kovSimCallNaviContextChanged(handle, &values[0], &values[1], &values[2], &written);
        function = functionName(Fb::NaviContextChanged);
    } else {
        kovSimCallInit(handle, values[0], &written);
        function = functionName(Fb::Init);
    }
    QCOMPARE(written, status);
    const std::vector<CallRecord> calls = sim().calls(function);
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].status, status);
    if (violation.isEmpty()) {
        QVERIFY(calls[0].violations.empty());
        QVERIFY(sim().violations().empty());
    } else {
        QCOMPARE(calls[0].violations.size(), std::size_t(1));
        const QString recorded = QString::fromStdString(calls[0].violations[0]);
        QVERIFY2(recorded.startsWith(violation) && recorded.contains(QLatin1String("outside the enumeration's range")),
                 qPrintable(recorded));
        QCOMPARE(sim().violations().size(), std::size_t(1));
        // Refused: the server does nothing with it.
        QVERIFY(sim().waitForIdle());
        QCOMPARE(sim().delivered().size(), answersBefore);
    }
    // The values are recorded as the client passed them.
    if (call == QLatin1String("Recog")) {
        const std::vector<long long> groups = calls[0].numberList("intentGroups");
        QCOMPARE(int(groups.size()), values.size() - 2);
        for (std::size_t i = 0; i < groups.size(); ++i)
            QCOMPARE(groups[i], (long long)values[int(i) + 2]);
        QCOMPARE(calls[0].number("dialogType"), (long long)values[0]);
    }
    nuance_natp_HMI_destroy(handle);
}

// What a caller left in the status before the call (often nothing set: any int) is recorded as
// that int, without being taken as the enumeration; a flag holding another byte than 0 or 1 is
// read as a byte, not as a bool.
void TestSimCInterface::statusLeftUnsetByTheCaller()
{
    nuance_natp_HMI_handle handle = nuance_natp_HMI_create();
    QCOMPARE(nuance_natp_HMI_connect(handle, "/dev/scp_natp"), 1);
    int status = -1;
    kovSimCallAbort(handle, nuance_natp_FB_ALL, &status);
    QCOMPARE(status, int(nuance_natp_FB_STATUS_OK));
    const std::vector<CallRecord> calls = sim().calls(Fb::Abort);
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].statusOnEntry, -1);
    QCOMPARE(kovSimCallGdmStart(handle, 2), 1);
    const std::vector<CallRecord> starts = sim().calls("nuance_natp_HMI_gdm_start");
    QCOMPARE(starts.size(), std::size_t(1));
    QCOMPARE(starts[0].number("option1"), 1LL);
    QVERIFY(sim().violations().empty());
    nuance_natp_HMI_destroy(handle);
}

// The simulator numbers the function blocks from the interface's list: each block the header
// declares is in it once, with its entry point (taking its address links only where it is
// defined) and its name; the call table's completeness is checked where it is compiled.
void TestSimCInterface::everyFunctionBlockListedOnce()
{
    struct Listed {
        const char* name;
        void (*entryPoint)();
    };
#define LISTED(Name) {#Name, reinterpret_cast<void (*)()>(&nuance_natp_HMI_call_HMI_FB_##Name)},
    const Listed listed[] = {NUANCE_NATP_HMI_FUNCTION_BLOCKS(LISTED)};
#undef LISTED

    QFile header(QStringLiteral(KOV_NUANCEAPI_HEADER));
    QVERIFY2(header.open(QIODevice::ReadOnly), qPrintable(header.fileName()));
    const QString text = QString::fromUtf8(header.readAll());
    QStringList declared;
    const QRegularExpression declaration(QStringLiteral("NUANCE_NATP_API\\s+void\\s+nuance_natp_HMI_call_HMI_FB_(\\w+)\\s*\\("));
    for (auto it = declaration.globalMatch(text); it.hasNext();)
        declared << it.next().captured(1);
    QVERIFY(!declared.isEmpty());

    QStringList names;
    for (std::size_t i = 0; i < std::size(listed); ++i) {
        const QString name = QString::fromLatin1(listed[i].name);
        names << name;
        QVERIFY(listed[i].entryPoint);
        QCOMPARE(QString::fromStdString(functionName(static_cast<Fb>(i))),
                 QStringLiteral("nuance_natp_HMI_call_HMI_FB_") + name);
        QCOMPARE(declared.count(name), 1);
    }
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
    QCOMPARE(QSet<QString>(declared.cbegin(), declared.cend()), QSet<QString>(names.cbegin(), names.cend()));
}

QTEST_GUILESS_MAIN(TestSimCInterface)
#include "tst_simcinterface.moc"
