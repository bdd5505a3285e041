// The context manager and its strategies, as a host uses them: the README's short host, the
// registry's look-ups and setters, and a strategy run on its own as a host's test runs one.
#include "hostcalls.h"

#include <context/contextmanager.h>
#include <context/harvesters/abstractharvester.h>
#include <context/strategies/abstractstrategy.h>
#include <context/strategies/contactdetailsstrategy.h>
#include <context/strategies/googlelocalsearchstrategy.h>
#include <context/strategies/navigationstrategy.h>
#include <contextdatabase/contextdatabase.h>
#include <speech/recognizer.h>

#ifdef KOV_HOSTCALLS_SERVICES
#include <services/pimcontact.h>
#include <services/speechmanager.h>
#endif

#include <QCoreApplication>
#include <QDebug>

namespace {

// A host's own strategy, put in place of one of the manager's.
class HostWeatherStrategy : public AbstractStrategy
{
public:
    HostWeatherStrategy()
        : AbstractStrategy(nullptr, false)
    {
    }
    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override { return !intent.hints.isEmpty(); }
    ContextManager::StrategyType id() const override { return ContextManager::StrategyWeather; }
};

} // namespace

void contextCalls()
{
    Recognizer recognizer;
    ContextManager context;
    context.setLanguage(Language_en_US);
    qInfo() << context.currentLanguage() << context.database()->path() << context.isProcessing()
            << context.isHarvested() << context.result();
#ifdef KOV_HOSTCALLS_SERVICES
    SpeechManager speechManager;
    context.setSpeechManager(&speechManager);
    qInfo() << context.speechManager();
#endif

    QObject::connect(&recognizer, &Recognizer::finished, &context, &ContextManager::analyze);
    QObject::connect(&context, &ContextManager::finished, &context,
                     [](RecognizerResult::ResultType type, const RecognizerResult& result) {
                         qInfo() << "result" << type << result;
                         QCoreApplication::quit();
                     });
    QObject::connect(&context, &ContextManager::finished, &context,
                     [](const RecognizerResult::ResultType& type, const RecognizerResult& result) {
                         qInfo() << type << result.order;
                     });
    QObject::connect(&context, &ContextManager::aborted, &context, [] { qInfo() << "aborted"; });
    QObject::connect(&context, &ContextManager::harvestedChanged, &context, [] { qInfo() << "harvested"; });
    context.analyze(RecognizerResult::Recognized, RecognizerResult());
    context.abort();

    // The registry: a strategy replaced by the host's own, the host's setters of the manager's.
    if (AbstractStrategy* weather = context.strategy(ContextManager::StrategyWeather)) {
        if (context.remove(weather))
            delete weather;
    }
    if (!context.add(new HostWeatherStrategy))
        qWarning() << "not added";
    if (auto* navigation = dynamic_cast<NavigationStrategy*>(context.strategy(ContextManager::StrategyNavigation))) {
        navigation->setEcoFilePath(QStringLiteral("/dev/shmem/eco.txt"));
        navigation->setNavigationFilter({{1, QByteArray("DE")}});
        navigation->setSpecialCitiesMapping({{QByteArray("Muenchen"), QByteArray("München")}});
        navigation->setNavigationContext(NavigationContext());
    }
#ifdef KOV_HOSTCALLS_SERVICES
    if (auto* details = dynamic_cast<ContactDetailsStrategy*>(context.strategy(ContextManager::StrategyContactDetails)))
        details->setAssignedRelations({{1, {PimContact()}}});
#endif
    AbstractHarvester* harvester = context.harvester(ContextManager::HarvesterMobileOffice);
    qInfo() << (harvester ? int(harvester->id()) : 0);

    // A strategy on its own, as a host's test runs it: its manager set, then run.
    GoogleLocalSearchStrategy search;
    search.setContextManager(&context);
    RecognizerIntent intent;
    qInfo() << search.run(intent) << search.id() << search.contextManager() << search.isResultTypeNeeded();
    RecognizerResult result;
    result.append(intent);
    qInfo() << search.run(result, RecognizerResult::Recognized);
    search.setContextManager(nullptr);
}
