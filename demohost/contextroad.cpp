/*
 * Feeds a recognition result through a ContextManager that sees made-up car data, and prints what
 * each strategy did to it. SampleServices fills and registers the services first; then the
 * manager's strategies are replaced by TracingStrategy wrappers, which write a Step into a shared
 * StepJournal whenever a run alters the result. After the manager signals that it has finished,
 * runContextRoad prints the steps by pairing old readings with new ones, then the files written,
 * the navigation calls and the final result. The order matters: services before the manager,
 * wrapping before the analysis, and the manager destroyed before the journal and the services it
 * uses.
 */
#include "contextroad.h"

#include "resultprinter.h"

#include "context/contextmanager.h"
#include "context/strategies/abstractstrategy.h"
#include "context/strategies/private/abstractstrategy_p.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/statistic.h"

#include "core/call.h"
#include "core/platformpath.h"
#include "core/radiostation.h"

#include "services/entertainmentservice.h"
#include "services/mobileofficecontroller.h"
#include "services/navigationproxy.h"
#include "services/pimcontact.h"
#include "services/pimphonenumber.h"
#include "services/pimservice.h"
#include "services/radioservice.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Upper bound for the wait in runContextRoad, 30 seconds. Without it a manager that signals
// neither a result nor an abort would keep the event loop running forever.
const int ContextTimeoutMs = 30000;

// One strategy's run that changed the result.
struct Step
{
    QString strategy;
    // Numeric value of the strategy's ContextManager::StrategyType, printed beside the name.
    int id = 0;
    // Both results are kept whole, so the differences can be worked out and printed after the run
    // is over.
    RecognizerResult before;
    RecognizerResult after;
};

// Collects the steps in the order the strategies ran. The mutex guards both methods, so appending
// and reading may happen on different threads.
class StepJournal
{
public:
    void append(const Step& step)
    {
        QMutexLocker locker(&m_mutex);
        m_steps.append(step);
    }
    // Returns a copy taken under the lock, so the caller can walk the list without holding the
    // mutex while it prints.
    QList<Step> steps() const
    {
        QMutexLocker locker(&m_mutex);
        return m_steps;
    }

private:
    mutable QMutex m_mutex;
    QList<Step> m_steps;
};

// Uses the strategy's id as an index into the table, so the names must stand in the numeric order
// of ContextManager::StrategyType: id 3 gives "RadioStationDataStrategy". Entry 0 is a placeholder
// that is never returned; an id of 0 or below, or past the end of the table, gives the plain word
// "strategy".
QString strategyName(AbstractStrategy* strategy)
{
    static const char* const names[] = {
        "", "FavoriteContactStrategy", "FavoritePhoneTypeStrategy", "RadioStationDataStrategy",
        "RadioStationGenreStrategy", "EntertainmentStrategy", "MessageDictationStrategy", "HotlineDetailsStrategy",
        "ContactDetailsStrategy", "GoogleLocalSearchStrategy", "NavigationStrategy", "WeatherStrategy",
        "DestinationByContactStrategy", "JapanDestinationByPoiStrategy", "PrefixSuffixStrategy",
        "PhonetizationStatusStrategy", "OffboardResultStatusStrategy", "ThirdPartyStrategy"};
    const int id = strategy->id();
    return id > 0 && id < int(sizeof(names) / sizeof(names[0])) ? QString::fromLatin1(names[id])
                                                                 : QStringLiteral("strategy");
}

// Compares what the demo prints: the order of the intents, then each intent's id, confidence,
// words and readings. An intent that is in the map but not listed in order is ignored.
bool sameResult(const RecognizerResult& a, const RecognizerResult& b)
{
    if (a.order != b.order)
        return false;
    // Both orders are equal from here on, so walking the keys of a covers those of b too.
    for (const int key : a.order) {
        const RecognizerIntent& x = a.intents.value(key);
        const RecognizerIntent& y = b.intents.value(key);
        if (x.id != y.id || x.confidence != y.confidence || x.orthography != y.orthography
            || x.hints.size() != y.hints.size())
            return false;
        // The sizes were compared above, so the same index is valid in both lists. Readings are
        // compared place by place, which makes a mere swap of two readings count as a change.
        for (int h = 0; h < x.hints.size(); ++h) {
            const RecognizerHint& p = x.hints.at(h);
            const RecognizerHint& q = y.hints.at(h);
            if (p.origin != q.origin || p.confidence != q.confidence || p.values != q.values)
                return false;
        }
    }
    return true;
}

// Runs a registered strategy at its own place and records the result before and after it, so
// that the demo can say which strategy changed what. Owns the strategy it wraps.
class TracingStrategy : public AbstractStrategy
{
public:
    // Takes ownership of inner, but not of journal, which must outlive this object. The base class
    // gets inner's own answer on whether it needs the result type, so the wrapper asks for the
    // same as the strategy it stands for.
    TracingStrategy(AbstractStrategy* inner, StepJournal* journal)
        : AbstractStrategy(nullptr, inner->isResultTypeNeeded())
        , m_inner(inner)
        , m_name(strategyName(inner))
        , m_journal(journal)
    {
    }

    using AbstractStrategy::run;
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override
    {
        // A copy is needed because the wrapped strategy changes result in place.
        const RecognizerResult before = result;
        // The wrapped strategy runs within the run the manager lent to this one: its database,
        // language and speech manager.
        const AbstractStrategyPrivate::RunLend lend(m_inner.get(), AbstractStrategyPrivate::runOf(this));
        const bool changed = m_inner->run(result, type);
        // The comparison decides whether a step is recorded, not the returned flag. A strategy
        // that returns true but leaves the result as it was adds no step, and the manager still
        // gets the flag unaltered.
        if (!sameResult(before, result))
            m_journal->append({m_name, int(m_inner->id()), before, result});
        return changed;
    }
    ContextManager::StrategyType id() const override { return m_inner->id(); }
    // Abort and the harvester calls go straight to the wrapped strategy, since that is where the
    // work is done and the harvested data is used.
    void abort() override { m_inner->abort(); }
    void attachHarvester(AbstractHarvester* harvester) override { m_inner->attachHarvester(harvester); }
    void detachHarvester(int type) override { m_inner->detachHarvester(type); }

private:
    std::unique_ptr<AbstractStrategy> m_inner;
    QString m_name;
    StepJournal* m_journal;
};

// Puts every registered strategy behind a tracing one with the same id, so it keeps its place.
void traceStrategies(ContextManager& manager, StepJournal* journal)
{
    // Walks the ids from the first strategy to the last, both included. An id with no registered
    // strategy is skipped. A strategy type added after StrategyThirdParty would run untraced until
    // this range and the name table are extended.
    for (int id = ContextManager::StrategyFavoriteContact; id <= ContextManager::StrategyThirdParty; ++id) {
        AbstractStrategy* strategy = manager.strategy(ContextManager::StrategyType(id));
        // The strategy must leave the manager before the wrapper takes it over, or it would be
        // registered and owned by the wrapper at once. If removal fails it stays registered and
        // simply goes untraced.
        if (!strategy || !manager.remove(strategy))
            continue;
        // Registered through the tracing one: outside a run it visits nothing, as a registered
        // strategy does.
        strategy->setContextManager(&manager);
        manager.add(new TracingStrategy(strategy, journal));
    }
}

// The car's data as the sibling services serve it.
struct SampleServices
{
    PimService pim;
    MobileOfficeController mobileOffice;
    RadioService radio;
    EntertainmentService entertainment;
    NavigationProxy navigation;
    // Counted from the call list when it is built, so the printed number follows the sample data.
    int callCount = 0;

    SampleServices()
    {
        // The navigation variant whose strategy talks to the navigation over the Vyq proxy.
        SystemSettings::setNavigationVariant(1);
        // The same names as the vocabulary files the simulated server recognises them from
        // (samples/vocabulary/cities.eco and streets.eco).
        navigation.setOrthographies({{QStringLiteral("C1"), {QStringLiteral("Berlin"), QStringLiteral("b E6 l i: n"), QStringLiteral("obj-city-1")}},
                                     {QStringLiteral("C2"), {QStringLiteral("Hamburg"), QStringLiteral("h a m b U6 k"), QStringLiteral("obj-city-2")}},
                                     {QStringLiteral("C3"), {QStringLiteral("Leipzig"), QStringLiteral("l aI p ts I C"), QStringLiteral("obj-city-3")}},
                                     {QStringLiteral("S1"), {QStringLiteral("Hauptstraße"), QStringLiteral("h aU p t S t r a: s @"), QStringLiteral("obj-street-1")}},
                                     {QStringLiteral("S2"), {QStringLiteral("Goethestraße"), QStringLiteral("g 2: t @ S t r a: s @"), QStringLiteral("obj-street-2")}}});
        // The order of the numbers matters: the call lambda below picks one by its index, so 0 is
        // Anna's mobile and 1 her work number. The contact ids 1 to 3 link the calls to their
        // contacts.
        const PimContact anna(1, QStringLiteral("Anna"), QStringLiteral("Berg"),
                              {PimPhoneNumber(QStringLiteral("+49 170 1111111"), PimPhoneNumber::Mobile),
                               PimPhoneNumber(QStringLiteral("+49 89 111111"), PimPhoneNumber::Work)});
        const PimContact hanna(2, QStringLiteral("Hanna"), QStringLiteral("Kurz"),
                               {PimPhoneNumber(QStringLiteral("+49 171 2222222"), PimPhoneNumber::Mobile),
                                PimPhoneNumber(QStringLiteral("+49 30 222222"), PimPhoneNumber::Home)});
        const PimContact johanna(3, QStringLiteral("Johanna"), QStringLiteral("Lind"),
                                 {PimPhoneNumber(QStringLiteral("+49 172 3333333"), PimPhoneNumber::Mobile)});
        pim.setContacts({anna, hanna, johanna});

        // Hanna is called far more often than Anna.
        const QByteArray phone = QByteArray::fromHex("a1a2a3a4a5a6");
        const QDateTime start(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC);
        QList<Call> calls;
        // Appends one call. Index and time derive from the list size before appending: the first
        // call gets index 1 and 08:00, the second index 2 and 09:00. The number argument must be a
        // valid index into the contact's phone numbers.
        const auto call = [&](const PimContact& contact, int number) {
            Call entry;
            entry.index = quint16(calls.size() + 1);
            entry.name = contact.firstName() + QLatin1Char(' ') + contact.lastName();
            entry.phoneNumber = contact.phoneNumbers().at(number).number();
            entry.contactId = contact.id();
            entry.dateTime = start.addSecs(3600 * calls.size());
            entry.deviceAddress = phone;
            calls.append(entry);
        };
        // Five calls to Hanna's mobile and one to her home number, one to Anna and two to Johanna
        // make nine in total, the last at 16:00.
        for (int i = 0; i < 5; ++i)
            call(hanna, 0);
        call(hanna, 1);
        call(anna, 0);
        call(johanna, 0);
        call(johanna, 0);
        callCount = calls.size();
        mobileOffice.setCalls(calls);

        // A DAB station is identified by service and component id, while the wave-band station
        // further down has a band and a frequency instead.
        const auto dab = [](const QString& name, quint32 serviceId, quint16 componentId) {
            RadioStation station;
            station.name = name;
            station.type = RadioType_Dab;
            station.serviceId = serviceId;
            station.componentId = componentId;
            return station;
        };
        RadioStation fm;
        fm.name = QStringLiteral("Radio Zwei");
        fm.type = RadioType_WaveBand;
        fm.band = 1;
        fm.frequency = 94300;
        radio.setStations({dab(QStringLiteral("Radio Eins"), 53985, 5), dab(QStringLiteral("Kulturwelle"), 53990, 2), fm});

        const auto item = [](quint32 id, EntertainmentService::Tag tag, const char* name, const char* uuid) {
            EntertainmentService::Item entry;
            entry.id = id;
            entry.tag = tag;
            entry.source = EntertainmentService::SourceUsb;
            entry.uuid = QByteArray(uuid);
            entry.name = QByteArray(name);
            entry.mostInstanceId = 1;
            return entry;
        };
        entertainment.setItems({item(10, EntertainmentService::TagTitle, "Blue Morning", "usb-title-10"),
                                item(11, EntertainmentService::TagTitle, "Night Drive", "usb-title-11"),
                                item(60, EntertainmentService::TagArtist, "The Long Roads", "usb-artist-60"),
                                item(70, EntertainmentService::TagAlbum, "Coastline", "usb-album-70")});

        // Registration comes last, so a service already holds its data when it can first be looked
        // up.
        pim.registerService();
        mobileOffice.registerService();
        radio.registerService();
        entertainment.registerService();
        navigation.registerService();
    }

    // The body of a destructor runs before the members are destroyed, so the factory and the
    // settings are reset while the services still exist.
    ~SampleServices()
    {
        ServiceFactory::reset();
        SystemSettings::reset();
    }
};

// Each reading of `after` with the reading of `before` it came from (-1: new). A reading keeps
// its origin and most of its values when a strategy moves or completes it.
QVector<int> matchReadings(const QList<RecognizerHint>& before, const QList<RecognizerHint>& after)
{
    // The first pass is greedy: readings of after choose in turn, and a reading of before can be
    // taken once. An entry left at -1 is tried again in the second pass.
    QVector<int> match(after.size(), -1);
    QVector<bool> used(before.size(), false);
    for (int j = 0; j < after.size(); ++j) {
        int best = -1;
        int bestScore = 0;
        for (int i = 0; i < before.size(); ++i) {
            if (used.at(i))
                continue;
            // One point for the same origin and two for each slot value found unchanged. Same
            // origin and two equal values give 5; same origin alone gives 1.
            int score = before.at(i).origin == after.at(j).origin ? 1 : 0;
            for (auto it = before.at(i).values.constBegin(); it != before.at(i).values.constEnd(); ++it) {
                if (after.at(j).values.value(it.key()) == it.value())
                    score += 2;
            }
            // The strict comparison lets the earliest reading win a tie, so readings that are
            // alike keep their order.
            if (score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        // Needs at least 2 points, that is one equal value. A shared origin alone is too weak,
        // since several readings may come from the same source.
        if (best >= 0 && bestScore > 1) {
            match[j] = best;
            used[best] = true;
        }
    }
    // A reading rewritten in place keeps its place.
    for (int j = 0; j < after.size(); ++j) {
        // Runs after the whole first pass, so it cannot take a reading that a better match further
        // down wants. If the first reading has all its values replaced and its old version is
        // still free, it is shown as changed instead of as one added and one removed.
        if (match.at(j) < 0 && j < before.size() && !used.at(j)) {
            match[j] = j;
            used[j] = true;
        }
    }
    return match;
}

// A slot value on one line, cut to a readable length.
QString shortValue(int slot, const QString& value)
{
    // simplified() turns line breaks and runs of blanks into single spaces, which keeps the value
    // on one line. Text of up to 72 characters stays whole; 73 become the first 68 plus the four
    // characters of " ...".
    QString text = slotValueText(slot, value).simplified();
    if (text.size() > 72)
        text = text.left(68) + QStringLiteral(" ...");
    return text;
}

// QHash has no defined iteration order, so the keys are sorted to print the slots in the same
// order each time.
QList<int> sortedKeys(const QHash<int, QString>& values)
{
    QList<int> keys = values.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Prints the differences between two versions of one intent's readings. Numbers shown to the user
// start at 1, while the indices in match start at 0.
void printIntentChanges(const RecognizerIntent& before, const RecognizerIntent& after)
{
    const QVector<int> match = matchReadings(before.hints, after.hints);
    QStringList order;
    bool moved = false;
    for (int j = 0; j < match.size(); ++j) {
        order.append(match.at(j) < 0 ? QStringLiteral("new") : QString::number(match.at(j) + 1));
        // A new reading does not count as moved itself, but one inserted in front shifts the
        // others: a match of -1, 0 prints "new, 1". A new reading at the end prints no order line.
        moved |= match.at(j) >= 0 && match.at(j) != j;
    }
    if (moved)
        out() << "       reading order: " << order.join(QStringLiteral(", ")) << " (readings numbered as before)\n";
    for (int j = 0; j < after.hints.size(); ++j) {
        const RecognizerHint& now = after.hints.at(j);
        // There is no earlier version to compare with, so all its slots are listed.
        if (match.at(j) < 0) {
            out() << "       + reading " << j + 1 << " added (origin " << now.origin << ")\n";
            for (const int slot : sortedKeys(now.values))
                out() << "           " << slotName(slot) << " = " << shortValue(slot, now.values.value(slot)) << "\n";
            continue;
        }
        const RecognizerHint& was = before.hints.at(match.at(j));
        // The old number is added when the place changed: the second reading moved to the front is
        // labelled "reading 1 (was 2): ".
        const QString label = QStringLiteral("reading %1%2: ")
                                  .arg(j + 1)
                                  .arg(match.at(j) == j ? QString() : QStringLiteral(" (was %1)").arg(match.at(j) + 1));
        for (const int slot : sortedKeys(now.values)) {
            if (!was.values.contains(slot))
                out() << "       " << label << "+ " << slotName(slot) << " = " << shortValue(slot, now.values.value(slot))
                      << "\n";
            else if (was.values.value(slot) != now.values.value(slot))
                out() << "       " << label << "~ " << slotName(slot) << ": " << shortValue(slot, was.values.value(slot))
                      << " -> " << shortValue(slot, now.values.value(slot)) << "\n";
        }
        // The loop above walks the slots present now, so slots that vanished need this second walk
        // over the old ones.
        for (const int slot : sortedKeys(was.values)) {
            if (!now.values.contains(slot))
                out() << "       " << label << "- " << slotName(slot) << " (was " << shortValue(slot, was.values.value(slot))
                      << ")\n";
        }
        if (was.confidence != now.confidence)
            out() << "       " << label << "confidence " << was.confidence << " -> " << now.confidence << "\n";
    }
    // An old reading that no new one was matched to is gone. It is named by its old number.
    for (int i = 0; i < before.hints.size(); ++i) {
        if (!match.contains(i))
            out() << "       - reading " << i + 1 << " removed\n";
    }
}

// Intents are paired by their key in order, not by position, so one that merely moved is compared
// with its own earlier version. The heading of a kept intent is printed even when nothing below it
// changed.
void printStep(const Step& step)
{
    out() << "  " << step.strategy << " (strategy " << step.id << "):\n";
    for (const int key : step.before.order) {
        if (!step.after.order.contains(key))
            out() << "     - intent " << intentName(step.before.intents.value(key).id) << " removed\n";
    }
    for (const int key : step.after.order) {
        const RecognizerIntent& now = step.after.intents.value(key);
        if (!step.before.order.contains(key)) {
            out() << "     + intent " << intentName(now.id) << " added, " << now.hints.size() << " reading(s)\n";
            continue;
        }
        const RecognizerIntent& was = step.before.intents.value(key);
        out() << "     " << intentName(now.id) << ":\n";
        if (was.confidence != now.confidence)
            out() << "       confidence " << was.confidence << " -> " << now.confidence << "\n";
        if (was.orthography != now.orthography)
            out() << "       words: \"" << was.orthography << "\" -> \"" << now.orthography << "\"\n";
        printIntentChanges(was, now);
    }
    QStringList beforeOrder;
    QStringList afterOrder;
    for (const int key : step.before.order)
        beforeOrder.append(intentName(step.before.intents.value(key).id));
    for (const int key : step.after.order)
        afterOrder.append(intentName(step.after.intents.value(key).id));
    // Reports a pure reordering. Going from A, B to B, A prints the line; going from A, B to B
    // does not, because the sets differ and the removal was already printed above.
    if (beforeOrder != afterOrder && QSet<QString>(beforeOrder.begin(), beforeOrder.end()) == QSet<QString>(afterOrder.begin(), afterOrder.end()))
        out() << "     intent order: " << afterOrder.join(QStringLiteral(", ")) << "\n";
}

// Files of the RAM file system with their last change, to tell which ones a run wrote.
QMap<QString, QDateTime> workingFiles()
{
    QMap<QString, QDateTime> files;
    // The path is mapped below the platform root, so the host's own folder is read only when no
    // root is set. A folder that does not exist gives an empty map.
    const QDir folder(Kov::platformPath(QStringLiteral("/dev/shmem")));
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name))
        files.insert(info.fileName(), info.lastModified());
    return files;
}

// Walks the files present now, so a file deleted during the run is not mentioned.
void printWrittenFiles(const QMap<QString, QDateTime>& before)
{
    const QMap<QString, QDateTime> after = workingFiles();
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        // For a file that was not there before, value() gives a null QDateTime, which differs from
        // any real time, so new files are reported as well as changed ones.
        if (before.value(it.key()) == it.value())
            continue;
        const QString path = Kov::platformPath(QStringLiteral("/dev/shmem/")) + it.key();
        QFile file(path);
        // Reads at most 400 bytes as a preview; the size printed is that of the whole file. A file
        // that cannot be opened is still listed, with an empty preview.
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.read(400) : QByteArray();
        out() << "  file written: \"/dev/shmem/" << it.key() << "\", " << QFileInfo(path).size() << " bytes\n";
        out() << "     " << QString::fromUtf8(content).simplified() << (QFileInfo(path).size() > 400 ? " ..." : "") << "\n";
    }
}

} // namespace

int runContextRoad(RecognizerResult::ResultType type, const RecognizerResult& result, Language language)
{
    // Services and journal are declared outside the inner block that holds the manager. The
    // manager and its strategies are therefore destroyed first, while the services and the journal
    // they point to still exist.
    SampleServices services;
    StepJournal journal;
    int exitCode = 1;
    {
        ContextManager manager;
        manager.setLanguage(language);
        // The wrappers go in before the posted events are sent, so the queued subscriptions are
        // delivered with the wrappers already registered.
        traceStrategies(manager, &journal);
        // Strategies and harvesters subscribe in queued calls; the call-history harvester harvests
        // as soon as it has the mobile office and the address book.
        QCoreApplication::sendPostedEvents();

        ContextDatabase* database = manager.database();
        out() << "\nContext processing with the sibling services stand-in's sample data\n";
        // Apart from the number of calls, these counts are fixed text and must be changed together
        // with the data in SampleServices.
        out() << "  address book: 3 contacts; call history: " << services.callCount
              << " calls; radio stations: 3; media library: 4 items; navigation: Vyq proxy with 5 names\n";
        out() << "  context database: " << database->path() << "\n";
        // A negative count means the query failed; zero is accepted as an empty table.
        const int contacts = database->count(QStringLiteral("Contacts"));
        const int statistics = database->count<Statistic>();
        if (contacts < 0 || statistics < 0) {
            // The strategies would run on nothing and the rewritten result would look plausible.
            errorLine(QStringLiteral("Failed: the context database %1 cannot be read (see the libraries' warnings; "
                                     "--verbose shows their whole log)")
                          .arg(database->path()));
            return 1;
        }
        out() << "  harvested: " << contacts << " contacts, " << statistics << " call statistics\n";
        out().flush();

        QEventLoop loop;
        RecognizerResult rewritten;
        RecognizerResult::ResultType rewrittenType = type;
        bool finished = false;
        // Using loop as the context object ends the connection when loop is destroyed, so a later
        // signal cannot reach the captured local variables.
        QObject::connect(&manager, &ContextManager::finished, &loop,
                         [&](const RecognizerResult::ResultType& t, const RecognizerResult& r) {
                             rewrittenType = t;
                             rewritten = r;
                             finished = true;
                             loop.quit();
                         });
        // An abort and the timeout below merely end the wait. They leave finished false, which is
        // what marks the run as failed.
        QObject::connect(&manager, &ContextManager::aborted, &loop, &QEventLoop::quit);
        QTimer::singleShot(ContextTimeoutMs, &loop, &QEventLoop::quit);
        // Taken after harvesting and right before the analysis, so files written earlier are not
        // reported as the strategies' work.
        const QMap<QString, QDateTime> filesBefore = workingFiles();
        manager.analyze(type, result);
        // The signal may arrive while analyze is still running. A quit before exec has no effect,
        // so entering the loop then would wait for the timeout although the result is there.
        if (!finished)
            loop.exec();
        if (!finished) {
            errorLine(QStringLiteral("Failed: the context manager gave no result"));
        } else {
            const QList<Step> steps = journal.steps();
            if (steps.isEmpty()) {
                out() << "No strategy changed the result.\n";
            } else {
                out() << "Strategies that changed the result, in the order they ran:\n";
                for (const Step& step : steps)
                    printStep(step);
            }
            printWrittenFiles(filesBefore);
            QStringList navigationCalls;
            for (const QueryService::Call& call : services.navigation.calls())
                navigationCalls.append(QString::fromLatin1(call.name));
            if (!navigationCalls.isEmpty())
                out() << "  navigation proxy (Vyq) asked: " << navigationCalls.join(QStringLiteral(", ")) << "\n";
            printResult(QStringLiteral("Rewritten result"), rewrittenType, rewritten);
            // The one place where success is set; an abort, a timeout or an unreadable database
            // leaves the function with 1.
            exitCode = 0;
        }
        out().flush();
    }
    return exitCode;
}
