// The settings page writer stand-in and its tool, read back through the coding facade; the page's
// names below a platform root.
#include "childprocess.h"
#include "codingtestsupport.h"
#include "coding/codingquery.h"
#include "coding/quispdefaults.h"
#include "coding/quisppagegetsh.h"
#include "coding/quisppagename.h"
#include "codingpage/codingpage.h"
#include "tempplatformroot.h"

#include <QDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <semaphore.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>


namespace {

// Resolves the name anew on each call, so the answer follows KOV_PLATFORM_ROOT as it stands at
// that moment; a test that compares two roots has to keep the first name in a variable. A failure
// gives "<unresolved>", which has no leading slash and so matches no real name.
QByteArray resolved(const char* fixedName)
{
    char name[QUISP_PAGE_NAME_MAX];
    if (QuispPageName_resolve(fixedName, name, sizeof name) != QUISP_RESULT_OK)
        return QByteArray("<unresolved>");
    return QByteArray(name);
}

// Opens without O_CREAT, so the probe cannot create the object it asks about. Whatever makes the
// open fail, a missing permission included, counts as not existing.
bool sharedObjectExists(const QByteArray& name)
{
    const int fd = shm_open(name.constData(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool semaphoreExists(const QByteArray& name)
{
    // With flags of 0 a missing semaphore is an error instead of being created. The sem_close()
    // below drops this process's handle and leaves the name in place.
    sem_t* sem = sem_open(name.constData(), 0);
    if (sem == SEM_FAILED)
        return false;
    sem_close(sem);
    return true;
}

// The flag as get_coding() answers it now, taking the current root's page in afresh; 0xEEEE when
// it answers 0.
uint32_t freshFlag(uint32_t index)
{
    // The attachment belongs to the process, while the tests switch roots and rewrite pages within
    // one process; it has to be dropped before the query for the answer to come from the page that
    // is current.
    QuispShAcc_resetAttachStatus();
    // 0xEEEE lies far above 127, the largest flag value the tests write, so a failed query cannot
    // be mistaken for a stored value.
    uint32_t v = 0xEEEE;
    return get_coding(index, &v) == 1 ? v : 0xEEEE;
}

uint32_t defaultOf(uint32_t index)
{
    uint32_t v = 0xEEEE;
    // The defaults are keyed by id, not by flag index, hence the translation. No page is read,
    // which makes this the independent side of the comparisons with freshFlag().
    return jexQuispDefaults_getValue(flagToId(index), &v) == QUISP_RESULT_OK ? v : 0xEEEE;
}

// A platform root whose page names are removed again at its end.
class PageRoot
{
public:
    // `root` is built before this body runs and destroyed after the destructor's body, so both
    // removals happen while the temporary root is alive.
    PageRoot() { kovCodingPage_remove(); }
    // Shared memory objects and semaphores are not files in the root's folder, so deleting the
    // folder would leave them behind until the machine restarts.
    ~PageRoot() { kovCodingPage_remove(); }
    TempPlatformRoot root;
};

} // namespace

// A host on a root without a page: each query answers 0, and the coding log says why once,
// naming the page and the tool that writes one.
KOV_CHILD_SCENARIO(missingPageSaidOnce, ChildExit::Immediately)
{
    // Has to exist before the first query, because the message is said once and would otherwise be
    // missed.
    const SlogCapture slog;
    const QByteArray page = resolved(QUISP_PAGE_NAME);
    // The dash shows that a root is in force. Without one the name would be plain "/quisppage",
    // and the write further down would go to the machine's own page.
    CHECK(page.startsWith("/quisppage-"));
    CHECK(!sharedObjectExists(page));
    uint32_t v = 77;
    char vin[QUISP_VIN_LENGTH];
    CHECK(get_coding(QUISP_CODING_FLAG_TUNER_REGION, &v) == 0);
    CHECK(get_coding(QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET, &v) == 0);
    CHECK(get_jexwuz_coding(QUISP_CODING_FLAG_TUNER_REGION, &v) == 0);
    CHECK(get_long_vin(vin) == 0);
    // Three queries were handed this variable and failed; the 77 shows that a failed query leaves
    // the caller's value alone.
    CHECK(v == 77);
    const QString said = QStringLiteral("Settings page '%1' does not exist").arg(QString::fromLatin1(page));
    // Four queries have failed by now, through three different functions, and they share one
    // message.
    CHECK(slog.countContaining(said) == 1);
    const QStringList texts = slog.texts();
    for (const QString& text : texts) {
        if (text.contains(said)) {
            // The message carries the name of the function that met the missing page first, here
            // the get_coding() call at the top.
            CHECK(text.startsWith(quispPrefix("get_coding", "WARNING")));
            CHECK(text.contains("kov-codingpage --defaults"));
        }
    }
    // Once there is a page, the answers come.
    CHECK(kovCodingPage_write(nullptr, 0, nullptr) == KOV_CODING_PAGE_OK);
    // No reset comes before this query: a failed attach is not final, so a process that started
    // before the page was written picks it up by itself.
    CHECK(get_coding(QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET, &v) == 1);
    CHECK(v == 2);
    CHECK(slog.countContaining(said) == 1);
    // Becomes the exit code that the test of the same name expects from the child.
    return 0;
}

class TestCodingPage : public QObject
{
    Q_OBJECT

private:
    // Runs the tool with `arguments` below the current root; its exit code and what it wrote to
    // stderr.
    static QPair<int, QByteArray> runTool(const QStringList& arguments)
    {
        const ChildResult process = runChild(ChildProgram::target(QStringLiteral(KOV_CODINGPAGE_TOOL), arguments), 60000);
        // Not started, timed out and ended by a signal all come back as -1. The tool's rows expect
        // 0 or 2, so each of these fails the test, the first two with a text that says why.
        if (!process.started)
            return {-1, QByteArray("not started")};
        if (process.timedOut)
            return {-1, QByteArray("did not finish")};
        const int code = process.exited ? process.exitCode : -1;
        return {code, process.stdErr};
    }

private slots:
    // QtTest calls this before each test function and before each data row, so no row starts out
    // attached to the page of the row before it.
    void init() { QuispShAcc_resetAttachStatus(); }

    void cleanupTestCase() { QuispShAcc_resetAttachStatus(); }

    // Each flag written by the stand-in is read back under its name; the others keep their
    // defaults, and a page of defaults answers the compiled-in defaults.
    void everyFlagReadBack_data()
    {
        QTest::addColumn<uint32_t>("index");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint32_t>("maximum");
        // The names are spelt out as strings so that a change in the library's own table shows up
        // here. Each maximum is a bit field filled with ones: 15 for four bits, 3 for two, 1 for
        // one and 127 for seven.
        QTest::newRow("SPEECH_DIALOG_VARIANT") << QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT << QByteArray("SPEECH_DIALOG_VARIANT") << 15u;
        QTest::newRow("NAV_VOICE_GUIDANCE_VARIANT") << QUISP_CODING_FLAG_NAV_VOICE_GUIDANCE_VARIANT << QByteArray("NAV_VOICE_GUIDANCE_VARIANT") << 15u;
        QTest::newRow("TRAFFIC_ANNOUNCEMENT_SOURCE") << QUISP_CODING_FLAG_TRAFFIC_ANNOUNCEMENT_SOURCE << QByteArray("TRAFFIC_ANNOUNCEMENT_SOURCE") << 3u;
        QTest::newRow("ONLINE_SPEECH_ENABLED") << QUISP_CODING_FLAG_ONLINE_SPEECH_ENABLED << QByteArray("ONLINE_SPEECH_ENABLED") << 1u;
        QTest::newRow("SPEECH_PUSH_TO_TALK") << QUISP_CODING_FLAG_SPEECH_PUSH_TO_TALK << QByteArray("SPEECH_PUSH_TO_TALK") << 1u;
        QTest::newRow("DAB_ANNOUNCEMENT_MODE") << QUISP_CODING_FLAG_DAB_ANNOUNCEMENT_MODE << QByteArray("DAB_ANNOUNCEMENT_MODE") << 3u;
        QTest::newRow("TUNER_REGION") << QUISP_CODING_FLAG_TUNER_REGION << QByteArray("TUNER_REGION") << 15u;
        QTest::newRow("NAV_MAP_COUNTRY_SET") << QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET << QByteArray("NAV_MAP_COUNTRY_SET") << 127u;
    }

    void everyFlagReadBack()
    {
        QFETCH(uint32_t, index);
        QFETCH(QByteArray, name);
        QFETCH(uint32_t, maximum);
        QCOMPARE(QByteArray(kovCodingPage_flagName(index)), name);
        QCOMPARE(kovCodingPage_flagIndex(name.constData()), int(index));
        QCOMPARE(kovCodingPage_flagMaximum(index), maximum);

        const PageRoot root;
        // No flags and no vehicle number is a valid request: it writes a page that holds the
        // defaults.
        QCOMPARE(kovCodingPage_write(nullptr, 0, nullptr), int(KOV_CODING_PAGE_OK));
        for (uint32_t i = 0; i < QUISP_CODING_FLAG_COUNT; ++i)
            QCOMPARE(freshFlag(i), defaultOf(i));
        // Pins one default to a known number other than 0, so that the loop above is not the sole
        // evidence, as it compares two lookups with each other.
        QCOMPARE(defaultOf(QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET), 2u);

        // The order matters: the check after the loop relies on 0 being written last. For
        // TUNER_REGION the values are 15, 1 and 0; for a one-bit flag, 1 is simply written twice.
        for (uint32_t value : {maximum, 1u, 0u}) {
            const KovCodingPageFlag flag{index, value};
            QCOMPARE(kovCodingPage_write(&flag, 1, nullptr), int(KOV_CODING_PAGE_OK));
            // Reads the other flags too, which catches a value that spills into a neighbouring
            // field. It also shows that each write starts from the defaults and not from the page
            // before it.
            for (uint32_t i = 0; i < QUISP_CODING_FLAG_COUNT; ++i)
                QCOMPARE(freshFlag(i), i == index ? value : defaultOf(i));
        }
        // One above the maximum, such as 16 for TUNER_REGION, must be refused and not cut down to
        // the field's width, which would store 0.
        const KovCodingPageFlag tooLarge{index, maximum + 1};
        QCOMPARE(kovCodingPage_write(&tooLarge, 1, nullptr), int(KOV_CODING_PAGE_BAD_VALUE));
        QCOMPARE(freshFlag(index), 0u); // the page of the last good write
    }

    // The flags' names are the names of their items in the coding table the catalogue is
    // generated from, and each flag reads a bit field.
    void flagNamesAreTheCodingTablesNames()
    {
        QFile table(QStringLiteral(KOV_CODING_TABLE));
        QVERIFY2(table.open(QIODevice::ReadOnly), KOV_CODING_TABLE);
        QHash<uint32_t, QByteArray> names;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QByteArrayList columns = line.split('\t');
            // Skips comment lines and lines with fewer than three tab-separated columns, among
            // them the empty piece after the last newline. Of the rest, the second column is the
            // id in hexadecimal and the third the name.
            if (line.startsWith('#') || columns.size() < 3)
                continue;
            bool ok = false;
            names.insert(columns.at(1).toUInt(&ok, 16), columns.at(2));
            // An id that does not parse has gone into the hash as 0 by now, but the test ends
            // here, so the entry is not used.
            QVERIFY2(ok, line.constData());
        }
        for (uint32_t i = 0; i < QUISP_CODING_FLAG_COUNT; ++i) {
            const uint32_t id = flagToId(i);
            // An id missing from the table yields an empty name, which fails the comparison just
            // as a wrong name does.
            QCOMPARE(names.value(id), QByteArray(kovCodingPage_flagName(i)));
            // The top three bits of the id tell its kind. The value 2 means that the id lies
            // between 0x40000000 and 0x5FFFFFFF.
            QCOMPARE(id >> 29, 2u); // a field of a coding block, not multi-byte
        }
    }

    void flagsAndVehicleNumberTogether()
    {
        const PageRoot root;
        // TUNER_REGION is given twice, first 9 and then 10. The flags are applied in array order,
        // so 10 is read back and the repetition is no error.
        const KovCodingPageFlag flags[] = {{QUISP_CODING_FLAG_TUNER_REGION, 9},
                                           {QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT, 5},
                                           {QUISP_CODING_FLAG_TUNER_REGION, 10}}; // the later one wins
        QCOMPARE(kovCodingPage_write(flags, 3, "WVWZZZ1KZAW000001"), int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 10u);
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT), 5u);
        // '#' is not in the vehicle number's alphabet, so a place left unfilled would show. The
        // comparison below needs exactly 17 characters, which means the length leaves no room for
        // a terminator.
        QByteArray vin(int(QUISP_VIN_LENGTH), '#');
        QCOMPARE(get_long_vin(vin.data()), 1);
        QCOMPARE(vin, QByteArray("WVWZZZ1KZAW000001"));

        uint8_t page[KOV_CODING_PAGE_SIZE];
        // The count is the first index past the last flag. It is refused as an unknown flag
        // although its value of 0 would fit a field of whatever width.
        const KovCodingPageFlag unknown{QUISP_CODING_FLAG_COUNT, 0};
        QCOMPARE(kovCodingPage_compose(&unknown, 1, nullptr, page), int(KOV_CODING_PAGE_UNKNOWN_FLAG));
        QCOMPARE(kovCodingPage_compose(nullptr, 0, "WVWZZZ1KZAW00000", page), int(KOV_CODING_PAGE_BAD_VIN));
        // A null array is accepted with a count of 0, as in the writes of default pages, but not
        // with a count of 1.
        QCOMPARE(kovCodingPage_compose(nullptr, 1, nullptr, page), int(KOV_CODING_PAGE_BAD_ARGUMENT));
        // Names are matched with regard to case; -1 stands for an unknown name and for a null one
        // alike.
        QCOMPARE(kovCodingPage_flagIndex("tuner_region"), -1);
        QCOMPARE(kovCodingPage_flagIndex(nullptr), -1);
        QVERIFY(!kovCodingPage_flagName(QUISP_CODING_FLAG_COUNT));
    }

    // What the page stores as the vehicle identification number: 17 characters of its alphabet
    // (digits, capital letters but I, O and Q); anything else is refused and nothing is written.
    void vehicleNumberAlphabet_data()
    {
        QTest::addColumn<QByteArray>("vin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits and letters") << QByteArray("WVWZZZ1KZAW000001") << true;
        // This row and the next cover the alphabet between them: 17 letters here, then the other 6
        // and the ten digits, with 9 repeated to fill up to 17.
        QTest::newRow("the whole alphabet") << QByteArray("ABCDEFGHJKLMNPRST") << true;
        QTest::newRow("the rest of it") << QByteArray("UVWXYZ01234567899") << true;
        QTest::newRow("16 characters") << QByteArray("WVWZZZ1KZAW00000") << false;
        QTest::newRow("18 characters") << QByteArray("WVWZZZ1KZAW0000012") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("a blank") << QByteArray("WVWZZZ1KZ W000001") << false;
        QTest::newRow("a tab") << QByteArray("WVWZZZ1KZ\tW000001") << false;
        // Eight characters of two bytes and a "1" make 17 bytes, so a check of the byte count
        // alone would accept it. The literal is split before the "1" because the escape \x96 would
        // otherwise take that digit in as well.
        QTest::newRow("9 UTF-8 characters in 17 bytes")
            << QByteArray("\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96" "1") << false;
        QTest::newRow("small letters") << QByteArray("wvwzzz1kzaw000001") << false;
        QTest::newRow("an I") << QByteArray("WVWZZZ1KZAWI00001") << false;
        QTest::newRow("an O") << QByteArray("WVWZZZ1KZAWO00001") << false;
        QTest::newRow("a Q") << QByteArray("WVWZZZ1KZAWQ00001") << false;
        QTest::newRow("a dash") << QByteArray("WVWZZZ-KZAW000001") << false;
    }

    void vehicleNumberAlphabet()
    {
        QFETCH(QByteArray, vin);
        QFETCH(bool, valid);
        QCOMPARE(kovCodingPage_isVin(vin.constData()), valid ? 1 : 0);
        uint8_t page[KOV_CODING_PAGE_SIZE];
        // Fills the page with a known byte, so that a refused compose can be shown to have left
        // the start of the caller's buffer alone.
        memset(page, 0xAB, sizeof page);
        QCOMPARE(kovCodingPage_compose(nullptr, 0, vin.constData(), page),
                 int(valid ? KOV_CODING_PAGE_OK : KOV_CODING_PAGE_BAD_VIN));
        if (!valid)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(page), 16), QByteArray(16, char(0xAB)));

        const PageRoot root;
        // Puts a good number in place first. When the second write is refused, this one must still
        // be read back, which shows that a refusal does not damage the existing page.
        QCOMPARE(kovCodingPage_write(nullptr, 0, "WVWZZZ1KZAW000001"), int(KOV_CODING_PAGE_OK));
        QCOMPARE(kovCodingPage_write(nullptr, 0, vin.constData()),
                 int(valid ? KOV_CODING_PAGE_OK : KOV_CODING_PAGE_BAD_VIN));
        // get_long_vin() is called directly here, without the reset that freshFlag() brings along.
        QuispShAcc_resetAttachStatus();
        QByteArray stored(int(QUISP_VIN_LENGTH), '#');
        QCOMPARE(get_long_vin(stored.data()), 1);
        QCOMPARE(stored, valid ? vin : QByteArray("WVWZZZ1KZAW000001"));
        QVERIFY(!kovCodingPage_isVin(nullptr));
    }

    // A root that cannot be resolved to a folder (longer than the system resolves, relative or
    // not) has no page names: refused, not named after its text, which would give two folders
    // one page.
    void unresolvableRootRefused_data()
    {
        QTest::addColumn<QByteArray>("root");
        QByteArray relative;
        // Each part is 14 characters long, so the loop stops after 358 parts at 5012 characters,
        // beyond the 4096 that Linux allows for a path.
        while (relative.size() < 5000)
            relative += "kov-root-part/";
        QTest::newRow("relative") << relative;
        // Names a different folder from the row above; if names were made from the unresolved
        // text, these two spellings could not be told apart reliably from two spellings of one
        // folder.
        QTest::newRow("relative, another folder") << QByteArray("../" + relative);
        QTest::newRow("absolute") << QByteArray("/tmp/" + relative);
    }

    void unresolvableRootRefused()
    {
        QFETCH(QByteArray, root);
        const QByteArray saved = qgetenv("KOV_PLATFORM_ROOT");
        qputenv("KOV_PLATFORM_ROOT", root);
        char name[QUISP_PAGE_NAME_MAX] = "untouched";
        // The results are gathered first and compared after the root is restored: a failing
        // QCOMPARE leaves the function at once and would pass the unusable root on to the tests
        // that follow.
        const int pageResult = QuispPageName_resolve(QUISP_PAGE_NAME, name, sizeof name);
        errno = 0;
        const int written = kovCodingPage_write(nullptr, 0, nullptr);
        // Taken straight after the write, since the calls that follow may change errno.
        const int error = errno;
        KovCodingPageWriter* writer = kovCodingPageWriter_open();
        const int removed = kovCodingPage_remove();
        QuispShAcc_resetAttachStatus();
        uint32_t v = 77;
        const int answered = get_coding(QUISP_CODING_FLAG_TUNER_REGION, &v);
        qputenv("KOV_PLATFORM_ROOT", saved);
        // Comes before the checks, so that a writer opened against expectation is still closed.
        kovCodingPageWriter_close(writer);

        QCOMPARE(pageResult, int(QUISP_RESULT_BAD_ARGUMENT));
        QCOMPARE(QByteArray(name), QByteArray("untouched"));
        QCOMPARE(written, int(KOV_CODING_PAGE_SYSTEM_ERROR));
        QCOMPARE(error, ENAMETOOLONG);
        QVERIFY(!writer);
        QCOMPARE(removed, int(KOV_CODING_PAGE_SYSTEM_ERROR));
        QCOMPARE(answered, 0);
        QCOMPARE(v, 77u);
    }

    // Two roots on one machine have names of their own and never see each other's page.
    void rootsKeepTheirPages()
    {
        const auto first = std::make_unique<PageRoot>();
        // The three names are kept as bytes because resolved() answers for the second root once
        // that exists.
        const QByteArray firstPage = resolved(QUISP_PAGE_NAME);
        const QByteArray firstLock = resolved(QUISP_PAGE_LOCK_NAME);
        const QByteArray firstSemaphore = resolved(QUISP_CREATE_LOCK_SEMAPHORE);
        const KovCodingPageFlag three{QUISP_CODING_FLAG_TUNER_REGION, 3};
        QCOMPARE(kovCodingPage_write(&three, 1, nullptr), int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 3u);
        // One write leaves three names behind: the page, its lock object and the semaphore that
        // guards creation. The removal at the end has to clear all of them.
        QVERIFY(sharedObjectExists(firstPage));
        QVERIFY(sharedObjectExists(firstLock));
        QVERIFY(semaphoreExists(firstSemaphore));
        {
            const PageRoot second;
            const QByteArray secondPage = resolved(QUISP_PAGE_NAME);
            QVERIFY(secondPage != firstPage);
            QVERIFY(resolved(QUISP_PAGE_LOCK_NAME) != firstLock);
            QVERIFY(resolved(QUISP_CREATE_LOCK_SEMAPHORE) != firstSemaphore);
            // The first root's page with its 3 still exists at this point, so 0xEEEE shows that
            // the query did not fall back to it.
            QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 0xEEEEu); // no page here yet
            const KovCodingPageFlag nine{QUISP_CODING_FLAG_TUNER_REGION, 9};
            QCOMPARE(kovCodingPage_write(&nine, 1, nullptr), int(KOV_CODING_PAGE_OK));
            QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 9u);
        }
        // The second root is gone and has removed its names. The first root must be in force
        // again, and its page must have survived that removal.
        QCOMPARE(resolved(QUISP_PAGE_NAME), firstPage);
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 3u);
        QCOMPARE(kovCodingPage_remove(), int(KOV_CODING_PAGE_OK));
        QVERIFY(!sharedObjectExists(firstPage));
        QVERIFY(!sharedObjectExists(firstLock));
        QVERIFY(!semaphoreExists(firstSemaphore));
        // Removing twice has to work, as PageRoot's destructor removes once more when this test
        // ends.
        QCOMPARE(kovCodingPage_remove(), int(KOV_CODING_PAGE_OK)); // nothing left: no error
    }

    // Without a root the names stay the machine's; a root's name depends on the folder it names,
    // not on how it is spelt.
    void namesFollowTheRoot()
    {
        const QByteArray saved = qgetenv("KOV_PLATFORM_ROOT");
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so this
        // is needed to put back the right state at the end.
        const bool hadRoot = qEnvironmentVariableIsSet("KOV_PLATFORM_ROOT");
        qunsetenv("KOV_PLATFORM_ROOT");
        QCOMPARE(resolved(QUISP_PAGE_NAME), QByteArray("/quisppage"));
        QCOMPARE(resolved(QUISP_PAGE_LOCK_NAME), QByteArray("/quisppage-lock"));
        QCOMPARE(resolved(QUISP_CREATE_LOCK_SEMAPHORE), QByteArray("/quisppage-create-lock"));
        // An empty value and each spelling of the file system's top folder count as having no
        // root, so the names carry no suffix.
        for (const char* machine : {"", "/", "//", "/tmp/.."}) {
            qputenv("KOV_PLATFORM_ROOT", machine);
            QCOMPARE(resolved(QUISP_PAGE_NAME), QByteArray("/quisppage"));
        }

        qputenv("KOV_PLATFORM_ROOT", "/tmp/kov-root-a");
        const QByteArray a = resolved(QUISP_PAGE_NAME);
        QVERIFY2(QRegularExpression("^/quisppage-[0-9a-f]{16}$").match(QString::fromLatin1(a)).hasMatch(), a);
        // "/quisppage" is 10 characters long, so mid(10) is the dash and the 16 hexadecimal
        // digits. The three names of a root share this suffix.
        QCOMPARE(resolved(QUISP_PAGE_LOCK_NAME), "/quisppage-lock" + a.mid(10));
        QCOMPARE(resolved(QUISP_CREATE_LOCK_SEMAPHORE), "/quisppage-create-lock" + a.mid(10));
        // The longest of the three names: 22 characters and a suffix of 17 make 39. It must be
        // strictly below the limit to leave room for the terminator.
        QVERIFY(uint32_t(resolved(QUISP_CREATE_LOCK_SEMAPHORE).size()) < QUISP_PAGE_NAME_MAX);
        // A trailing slash, doubled slashes with a dot, and a step back through another folder.
        // The test creates none of these folders, so the resolving must cope with parts that do
        // not exist.
        for (const char* same : {"/tmp/kov-root-a/", "//tmp/./kov-root-a", "/tmp/x/../kov-root-a"}) {
            qputenv("KOV_PLATFORM_ROOT", same);
            QCOMPARE(resolved(QUISP_PAGE_NAME), a);
        }
        qputenv("KOV_PLATFORM_ROOT", "/tmp/kov-root-b");
        QVERIFY(resolved(QUISP_PAGE_NAME) != a);
        const QString previous = QDir::currentPath();
        // A relative root counts from the current folder, so from /tmp "kov-root-a" is the same
        // folder as the absolute spelling and must give the same name.
        QVERIFY(QDir::setCurrent(QStringLiteral("/tmp")));
        qputenv("KOV_PLATFORM_ROOT", "kov-root-a");
        QCOMPARE(resolved(QUISP_PAGE_NAME), a);
        QDir::setCurrent(previous);

        // Eleven bytes would just hold "/quisppage" and its terminator. A root is still set, so
        // the name has 27 characters and needs 28 bytes; the suffix must be counted when the size
        // is checked.
        char small[11];
        QCOMPARE(QuispPageName_resolve(QUISP_PAGE_NAME, small, sizeof small), int(QUISP_RESULT_BUFFER_TOO_SMALL));
        QCOMPARE(QuispPageName_resolve("", small, sizeof small), int(QUISP_RESULT_BAD_ARGUMENT));
        QCOMPARE(QuispPageName_resolve(QUISP_PAGE_NAME, nullptr, 0), int(QUISP_RESULT_BAD_ARGUMENT));
        if (hadRoot)
            qputenv("KOV_PLATFORM_ROOT", saved);
        else
            qunsetenv("KOV_PLATFORM_ROOT");
    }

    void missingPageSaidOnce()
    {
        const PageRoot root;
        // Runs in a process of its own, since a message said once per process could already have
        // been used up by an earlier test. The leading :: picks the scenario and not this member
        // function of the same name.
        const ChildResult child = runInChildProcess(::missingPageSaidOnce);
        QVERIFY2(child.exited, qPrintable(QString("child ended by signal %1").arg(child.signal)));
        QVERIFY2(child.exitCode == 0, child.stdErr.constData());
    }

    // The tool: good arguments write a page that the facade reads; bad ones are refused with a
    // clear message and exit status 2, and nothing is written.
    void tool_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // The rows that expect a refusal give 0 here just to fill the column, as tool() returns
        // before comparing it.
        QTest::addColumn<uint32_t>("tunerRegion"); // read back after a good run

        QTest::newRow("defaults") << QStringList{"--defaults"} << 0 << QByteArray() << 0u;
        QTest::newRow("flag") << QStringList{"--flag", "TUNER_REGION=7"} << 0 << QByteArray() << 7u;
        // 09 must be read as decimal 9. Under C's rule for leading zeros it would be octal, where
        // 9 is not a digit.
        QTest::newRow("decimal with a leading zero") << QStringList{"--flag", "TUNER_REGION=09"} << 0 << QByteArray() << 9u;
        // The option ends at the first '=' and the flag's name at the second; 0x0F is then read as
        // hexadecimal, giving 15.
        QTest::newRow("flag with =") << QStringList{"--flag=TUNER_REGION=0x0F"} << 0 << QByteArray() << 15u;
        QTest::newRow("flags and a vehicle number")
            << QStringList{"--defaults", "--flag", "SPEECH_PUSH_TO_TALK=1", "--flag", "TUNER_REGION=4", "--vin",
                           "WVWZZZ1KZAW000001"}
            << 0 << QByteArray() << 4u;

        QTest::newRow("unknown flag name") << QStringList{"--flag", "TUNER_REGIONS=1"} << 2
                                           << QByteArray("unknown flag name 'TUNER_REGIONS'") << 0u;
        QTest::newRow("flag name in lower case") << QStringList{"--flag", "tuner_region=1"} << 2
                                                 << QByteArray("unknown flag name 'tuner_region'") << 0u;
        QTest::newRow("value too large") << QStringList{"--flag", "TUNER_REGION=16"} << 2
                                         << QByteArray("flag TUNER_REGION takes 0 to 15, got '16'") << 0u;
        QTest::newRow("negative value") << QStringList{"--flag", "ONLINE_SPEECH_ENABLED=-1"} << 2
                                        << QByteArray("flag ONLINE_SPEECH_ENABLED takes 0 to 1, got '-1'") << 0u;
        QTest::newRow("value not a number") << QStringList{"--flag", "TUNER_REGION=eu"} << 2
                                            << QByteArray("flag TUNER_REGION takes 0 to 15, got 'eu'") << 0u;
        // C's number parsers skip leading blanks, so this value would pass as 3 if it were not
        // refused before parsing.
        QTest::newRow("value with a blank") << QStringList{"--flag", "TUNER_REGION= 3"} << 2
                                            << QByteArray("flag TUNER_REGION takes 0 to 15, got ' 3'") << 0u;
        QTest::newRow("hexadecimal without digits") << QStringList{"--flag", "TUNER_REGION=0x"} << 2
                                                    << QByteArray("flag TUNER_REGION takes 0 to 15, got '0x'") << 0u;
        QTest::newRow("empty value") << QStringList{"--flag", "TUNER_REGION="} << 2
                                     << QByteArray("flag TUNER_REGION takes 0 to 15, got ''") << 0u;
        QTest::newRow("no value") << QStringList{"--flag", "TUNER_REGION"} << 2
                                  << QByteArray("--flag needs NAME=VALUE, got 'TUNER_REGION'") << 0u;
        // The first flag is valid by itself. Nothing may be written for it, so all arguments have
        // to be checked before the page is touched.
        QTest::newRow("bad value after a good flag")
            << QStringList{"--flag", "TUNER_REGION=3", "--flag", "NAV_MAP_COUNTRY_SET=128"} << 2
            << QByteArray("flag NAV_MAP_COUNTRY_SET takes 0 to 127, got '128'") << 0u;
        QTest::newRow("missing flag argument") << QStringList{"--flag"} << 2
                                               << QByteArray("--flag needs an argument") << 0u;
        QTest::newRow("missing vehicle number") << QStringList{"--defaults", "--vin"} << 2
                                                << QByteArray("--vin needs an argument") << 0u;
        QTest::newRow("short vehicle number") << QStringList{"--vin", "WVWZZZ1KZAW00000"} << 2
                                              << QByteArray("--vin needs 17 characters, got 'WVWZZZ1KZAW00000'") << 0u;
        QTest::newRow("unknown option") << QStringList{"--everything"} << 2 << QByteArray("unknown option '--everything'")
                                        << 0u;
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << QByteArray("unknown option '-x'") << 0u;
        // In a group of short options the message names the first unknown letter, -x, and not the
        // whole group.
        QTest::newRow("unknown group of short options") << QStringList{"--defaults", "-xy"} << 2
                                                        << QByteArray("unknown option '-x'") << 0u;
        QTest::newRow("argument to an option without one") << QStringList{"--defaults=3"} << 2
                                                           << QByteArray("--defaults takes no argument") << 0u;
        // A vehicle identification number is 17 characters of its alphabet, not 17 bytes.
        QTest::newRow("vehicle number with a blank") << QStringList{"--vin", "WVWZZZ1KZ W000001"} << 2
                                                     << QByteArray("--vin needs 17 characters, got 'WVWZZZ1KZ W000001'") << 0u;
        QTest::newRow("vehicle number with a tab") << QStringList{"--vin", "WVWZZZ1KZ\tW000001"} << 2
                                                   << QByteArray("--vin needs 17 characters, got 'WVWZZZ1KZ\tW000001'") << 0u;
        QTest::newRow("vehicle number of 9 UTF-8 characters")
            << QStringList{QStringLiteral("--vin"), QString::fromUtf8("\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96" "1")} << 2
            << QByteArray("--vin needs 17 characters, got '\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96\xc3\x9c\xc3\x84\xc3\x96" "1'") << 0u;
        QTest::newRow("vehicle number in small letters") << QStringList{"--vin", "wvwzzz1kzaw000001"} << 2
                                                         << QByteArray("--vin needs 17 characters, got 'wvwzzz1kzaw000001'") << 0u;
        QTest::newRow("vehicle number with an O") << QStringList{"--vin", "WVWZZZ1KZAWO00001"} << 2
                                                  << QByteArray("--vin needs 17 characters, got 'WVWZZZ1KZAWO00001'") << 0u;
        QTest::newRow("long vehicle number") << QStringList{"--vin", "WVWZZZ1KZAW0000012"} << 2
                                             << QByteArray("--vin needs 17 characters, got 'WVWZZZ1KZAW0000012'") << 0u;
        QTest::newRow("stray argument") << QStringList{"--defaults", "TUNER_REGION=1"} << 2
                                        << QByteArray("unexpected argument 'TUNER_REGION=1'") << 0u;
        // Writing a page of defaults has to be asked for with --defaults; an empty command line is
        // refused.
        QTest::newRow("nothing to do") << QStringList{} << 2 << QByteArray("nothing to do") << 0u;
        QTest::newRow("remove with more") << QStringList{"--remove", "--defaults"} << 2
                                          << QByteArray("--remove takes no other option") << 0u;
    }

    void tool()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QFETCH(uint32_t, tunerRegion);
        const PageRoot root;
        const QByteArray page = resolved(QUISP_PAGE_NAME);
        const QPair<int, QByteArray> run = runTool(arguments);
        QVERIFY2(run.first == exitCode, run.second.constData());
        if (exitCode != 0) {
            QVERIFY2(run.second.startsWith("kov-codingpage: " + message), run.second.constData());
            QVERIFY2(run.second.contains("nothing written"), run.second.constData());
            QVERIFY(!sharedObjectExists(page));
            // The lock object must be missing too: a refusal comes before the tool creates
            // anything at all.
            QVERIFY(!sharedObjectExists(resolved(QUISP_PAGE_LOCK_NAME)));
            return;
        }
        // A correct run is quiet: not even the creation of the access object on this fresh root
        // reaches stderr (the system logger copies warnings there).
        QVERIFY2(run.second.isEmpty(), run.second.constData());
        // The tool has already exited. Its page outlives it as a shared memory object, and this
        // process finds it through the same root.
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), tunerRegion);
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET), 2u);
        QByteArray vin(int(QUISP_VIN_LENGTH), '#');
        const bool withVin = arguments.contains(QStringLiteral("--vin"));
        QCOMPARE(get_long_vin(vin.data()), withVin ? 1 : 0);
        // A new good row with --vin has to use this same number and set SPEECH_PUSH_TO_TALK to 1,
        // since both are expected here as fixed values.
        if (withVin) {
            QCOMPARE(vin, QByteArray("WVWZZZ1KZAW000001"));
            QCOMPARE(freshFlag(QUISP_CODING_FLAG_SPEECH_PUSH_TO_TALK), 1u);
        }

        const QPair<int, QByteArray> removed = runTool({QStringLiteral("--remove")});
        QVERIFY2(removed.first == 0, removed.second.constData());
        QVERIFY(!sharedObjectExists(page));
        // The reset in freshFlag() matters here, as this process is still attached to the page
        // that the tool has just removed.
        QCOMPARE(freshFlag(QUISP_CODING_FLAG_TUNER_REGION), 0xEEEEu);
    }

    void toolHelp()
    {
        // Starts the tool directly because runTool() hands back stderr and drops stdout, where the
        // help goes.
        const ChildResult process =
            runChild(ChildProgram::target(QStringLiteral(KOV_CODINGPAGE_TOOL), {QStringLiteral("--help")}), 60000);
        QVERIFY(process.started);
        QVERIFY(!process.timedOut);
        QCOMPARE(process.exitCode, 0);
        const QByteArray help = process.stdOut;
        // Goes by the flag count, so a flag added later must appear in the help text as well.
        for (uint32_t i = 0; i < QUISP_CODING_FLAG_COUNT; ++i)
            QVERIFY2(help.contains(kovCodingPage_flagName(i)), help.constData());
    }
};

KOV_TEST_MAIN(TestCodingPage)
#include "tst_codingpage.moc"
