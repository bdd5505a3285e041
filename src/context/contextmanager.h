#pragma once

#include "context/kovcontext_export.h"

#include "core/language.h"
#include "speech/recognizerresult.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

class AbstractHarvester;
class AbstractStrategy;
class ContextDatabase;
class ContextManagerPrivate;
class SpeechManager;

/// The host's entry into result context processing.
///
/// Every recognised result handed to analyze() is copied and rewritten by the strategies, in their
/// fixed order, in one worker of the global thread pool; finished() (or aborted(), for a cancelled
/// run) is then emitted in the manager's thread. Results of any other type come back at once,
/// unchanged.
///
/// The host creates one manager (it has no parent) and owns it; the manager lives in the thread
/// that creates it, normally the host's event-loop thread. Its constructor creates and registers
/// every strategy and harvester, and the manager owns them and its own ContextDatabase object. All
/// public functions belong to the manager's thread. Strategies and harvesters are added and removed
/// only while the manager is idle (isProcessing() false). A strategy added later runs only at the
/// place of a strategy with the same id in the fixed order. A run still in progress when the
/// application object is destroyed is cancelled then.
///
/// Needs from the platform: the sibling services of `libKovServices`, which the strategies and
/// harvesters find through its `ServiceFactory` under their class names, as the platform (or, on a
/// PC, the host with the stand-ins) registers them with ServiceFactory::registerService():
/// `PimService` (the address book: contact strategies, call-history harvester) and
/// `MobileOfficeController` (the phones' call lists) above all, and `RadioService`,
/// `EntertainmentService`, `HotlineService`, `KombiInterfaceController` (weather dates),
/// `NavigationProxy` or `NavigationStdController` (by `SystemSettings`' navigation variant) and the
/// online providers' services for the strategies of their domain. A strategy whose service is not
/// registered does without it and leaves the result as it is; for the address book, the call lists
/// and the speech manager a warning names, once, what is missing and how the host provides it. The
/// host's speech manager comes through setSpeechManager() (the phonetization status strategy asks it
/// for the Phonetizer). Files go below "/dev/shmem" and the database is
/// "/mnt/share/speech/context.v2.db.sqlite" (below `KOV_PLATFORM_ROOT` when set); a database that
/// cannot be opened (a warning names its file) does not stop a run: finished() still comes, with
/// what the strategies could do without it.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT ContextManager : public QObject
{
    Q_OBJECT
    /// The language the strategies and harvesters work in, as a Language number (0 while none is set).
    Q_PROPERTY(int language READ currentLanguage NOTIFY languageChanged)
    /// The same language by its code, such as "en_US"; empty while none is set. Setting a code
    /// that names no language is refused (see setLanguageCode()).
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    /// Whether the call history is in the context database: true once the call-history harvester
    /// has had both the call lists and the address book and stored what they hold (nothing new
    /// counts too). It stays true; later call lists are harvested as they come. A host that ranks
    /// contacts by the calls waits for this (harvestedChanged()) before its first analyze().
    Q_PROPERTY(bool harvested READ isHarvested NOTIFY harvestedChanged)
    /// The last result finished() handed out, as resultToVariantMap() gives it, each reading with
    /// its "rank" (1 for the first) in the context's ranking; empty before the first. It is set,
    /// and resultChanged() emitted, before finished() and resultReady() announce the result.
    Q_PROPERTY(QVariantMap result READ result NOTIFY resultChanged)
    /// Why the last refused call was refused (an analyze() with an unknown result type, a language
    /// code that names no language); empty until one is refused, and again once analyze() or
    /// setLanguageCode() accepts a request (cleared before the request's own signals).
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    /// What kind of refusal errorString() tells, for a host or a screen to branch on
    /// (ContextManager.InvalidArgument in QML); NoError while errorString() is empty. Set together
    /// with errorString(), before errorStringChanged() announces both.
    Q_PROPERTY(ContextManager::ErrorKind errorKind READ errorKind NOTIFY errorStringChanged)

public:
    /// The id of each strategy, as its AbstractStrategy::id() returns it; one strategy per id.
    enum StrategyType : quint16 {
        StrategyFavoriteContact = 1,         ///< FavoriteContactStrategy.
        StrategyFavoritePhoneType = 2,       ///< FavoritePhoneTypeStrategy.
        StrategyRadioStationData = 3,        ///< RadioStationDataStrategy.
        StrategyRadioStationGenre = 4,       ///< RadioStationGenreStrategy.
        StrategyEntertainment = 5,           ///< EntertainmentStrategy.
        StrategyMessageDictation = 6,        ///< MessageDictationStrategy.
        StrategyHotlineDetails = 7,          ///< HotlineDetailsStrategy (variant 4 only).
        StrategyContactDetails = 8,          ///< ContactDetailsStrategy.
        StrategyGoogleLocalSearch = 9,       ///< GoogleLocalSearchStrategy.
        StrategyNavigation = 10,             ///< NavigationStrategy.
        StrategyWeather = 11,                ///< WeatherStrategy.
        StrategyDestinationByContact = 12,   ///< DestinationByContactStrategy.
        StrategyJapanDestinationByPoi = 13,  ///< JapanDestinationByPoiStrategy (variant 3 only).
        StrategyPrefixSuffix = 14,           ///< PrefixSuffixStrategy.
        StrategyPhonetizationStatus = 15,    ///< PhonetizationStatusStrategy.
        StrategyOffboardResultStatus = 16,   ///< OffboardResultStatusStrategy.
        StrategyThirdParty = 17              ///< ThirdPartyStrategy.
    };

    /// The kinds of result analyze() takes, by name for QML (`ContextManager.Recognized`); the
    /// values of RecognizerResult::ResultType.
    enum ResultType {
        Recognized = RecognizerResult::Recognized,      ///< RecognizerResult::Recognized.
        TimedOut = RecognizerResult::TimedOut,          ///< RecognizerResult::TimedOut.
        NotRecognized = RecognizerResult::NotRecognized ///< RecognizerResult::NotRecognized.
    };
    Q_ENUM(ResultType)

    /// What kind of refusal errorString() tells (the property `errorKind`).
    enum ErrorKind {
        /// No call was refused, or a request was accepted since.
        NoError,
        /// A call from a thread other than the manager's (analyze(), abort(), add(), remove(),
        /// setLanguageCode()); it did nothing.
        WrongThread,
        /// A value the manager cannot take: a number that is no result type in analyze(), a code
        /// that names no language in setLanguageCode().
        InvalidArgument
    };
    Q_ENUM(ErrorKind)

    /// The id of each harvester, as its AbstractHarvester::id() returns it; one harvester per id.
    enum HarvesterType : quint16 {
        HarvesterMobileOffice = 1,   ///< MobileOfficeHarvester.
        HarvesterEntertainment = 2   ///< EntertainmentHarvester.
    };

    /// Creates the manager with its database object, and creates and registers every strategy and
    /// harvester.
    ///
    /// The strategies run in this order: hotline details (only when the system settings' navigation
    /// variant is 4), contact details, radio station data, radio station genre, favourite contact,
    /// favourite phone type, entertainment, message dictation, online local search, navigation,
    /// weather, prefix/suffix, destination by contact, Japanese destination by point of interest
    /// (only with navigation variant 3), phonetization status, offboard result status, third party.
    /// Each harvester's AbstractHarvester::initialize() runs before it is registered.
    ///
    /// The database's folder ("/mnt/share/speech" below the platform root) is made when missing.
    /// A database that cannot be opened all the same is reported by a warning naming its file; the
    /// manager still works, and every run emits finished() with what the strategies made without
    /// the database (contacts and call statistics are then not used).
    ContextManager();
    /// Cancels a run in progress and waits for its worker (blocking the calling thread), then
    /// deletes the registered harvesters and then the registered strategies.
    ~ContextManager() override;

    /// Registers `strategy` and takes ownership; false for null, a registered pointer or a second
    /// strategy of a registered id (the latter two logged as a warning), the caller then keeping
    /// ownership. Sets the strategy's manager to this one. Belongs to the manager's thread: a call
    /// from another thread is refused (false) with a warning naming it, and errorString() says why.
    bool add(AbstractStrategy* strategy);
    /// Registers `harvester` and takes ownership; false for null, a registered pointer or a second
    /// harvester of a registered id (the latter two logged as a warning), the caller then keeping
    /// ownership. Sets the harvester's manager to this one. The manager's thread only, as
    /// add(AbstractStrategy*).
    bool add(AbstractHarvester* harvester);
    /// Unregisters `strategy` without deleting it and gives ownership back; false when it was not
    /// registered. Its manager becomes null and its step of the order is skipped until a strategy
    /// of the same id is added. A run in progress is cancelled and waited for first (aborted()
    /// follows), so the caller may delete the strategy at once. The manager's thread only, as
    /// add(AbstractStrategy*).
    bool remove(AbstractStrategy* strategy);
    /// Unregisters `harvester` without deleting it and gives ownership back; false when it was not
    /// registered. Its manager becomes null and every strategy forgets it
    /// (AbstractStrategy::detachHarvester()); a run in progress is cancelled and waited for first
    /// (aborted() follows), so the caller may delete the harvester at once. The manager's thread
    /// only, as add(AbstractStrategy*).
    bool remove(AbstractHarvester* harvester);

    /// The registered strategy of that id, or null; the manager keeps ownership. Any thread.
    AbstractStrategy* strategy(ContextManager::StrategyType type) const;
    /// The registered harvester of that id, or null; the manager keeps ownership. Any thread.
    AbstractHarvester* harvester(ContextManager::HarvesterType type) const;

    /// The manager's own context database object; never null, owned by the manager. Strategies read
    /// it from the worker while the call-history harvester writes it from the manager's thread.
    ContextDatabase* database() const;

    /// The language last set; any thread.
    Language currentLanguage() const;
    /// The code of the language last set, such as "en_US"; empty while none is set (the property
    /// `languageCode`).
    QString languageCode() const;
    /// The speech manager last set, or null; not owned by the manager. Any thread.
    SpeechManager* speechManager() const;

    /// True from analyze() of a recognized result until its worker has handed the result out, or
    /// until abort() has waited for it; any thread.
    bool isProcessing() const;
    /// Whether the call history is in the context database (the property `harvested`); any thread.
    bool isHarvested() const;
    /// The last result finished() handed out, as a map (the property `result`); the manager's thread.
    QVariantMap result() const;
    /// Why the last refused call was refused; empty when none was (the property `errorString`); the
    /// manager's thread.
    QString errorString() const;
    /// The kind of the refusal errorString() tells; NoError when it is empty (the property
    /// `errorKind`); the manager's thread.
    ContextManager::ErrorKind errorKind() const;

Q_SIGNALS:
    /// The result of a run, or a result of another type than Recognized handed back unchanged.
    ///
    /// After a run it is emitted in the manager's thread (posted by the worker); a result of
    /// another type comes from within analyze(), in the caller's thread. result() already holds
    /// the result and resultChanged() has been emitted; resultReady() follows. A handler may delete
    /// the manager.
    void finished(RecognizerResult::ResultType const& type, RecognizerResult const& result);
    /// A run was cancelled; its result is discarded. Posted by the worker, emitted in the manager's
    /// thread, possibly after a later analyze() has already returned. A run cancelled before its
    /// worker began emits nothing.
    void aborted();
    /// currentLanguage() changed; emitted in the thread that called setLanguage().
    void languageChanged();
    /// isHarvested() changed (once, to true), in the manager's thread.
    void harvestedChanged();
    /// result() changed: a result is handed out; emitted just before finished().
    void resultChanged();
    /// The result finished() carries, as QML reads it: `type` is the ResultType number and
    /// `result` the map that result() holds. Emitted right after finished().
    void resultReady(int type, const QVariantMap& result);
    /// errorString() changed.
    void errorStringChanged();

public Q_SLOTS:
    /// Starts a run over a copy of `result`, or hands it back.
    ///
    /// A type that is none of RecognizerResult::ResultType (a number from QML) is refused: a
    /// warning, errorString() says why, and a run in progress goes on. Otherwise a run still in
    /// progress is first cancelled and waited for, whatever the type. A result of
    /// type Recognized is then processed by the strategies in one worker of the global thread pool,
    /// and finished() or aborted() follows later; any other type is emitted with finished() at
    /// once, unchanged. Connectable to the recognizer's finished() signal directly. A call from a
    /// thread other than the manager's is refused with a warning, and errorString() (set in the
    /// manager's thread) says why.
    void analyze(RecognizerResult::ResultType const& type, RecognizerResult const& result);
    /// Cancels a running run and returns once its worker has ended.
    ///
    /// The running strategy's AbstractStrategy::abort() is called from this (the manager's) thread;
    /// no further strategy of the run starts. Does nothing when the manager is idle. A call from
    /// another thread is refused with a warning naming it, and errorString() says why.
    void abort();
    /// Sets the language the strategies and harvesters work in (initially the placeholder 0, none
    /// set). May be set at any time, from any thread; strategies read it from the worker.
    void setLanguage(Language language);
    /// Sets the language by its code, such as "en_US" (the property `languageCode`). A code that
    /// names no language is refused with a warning naming it and errorString(); the language
    /// stays as it was. Belongs to the manager's thread: a call from another thread is refused with
    /// a warning naming it, and errorString() says why.
    void setLanguageCode(const QString& code);
    /// Sets the host's speech manager, which the manager does not own (initially null). May be set
    /// at any time, from any thread; strategies read it from the worker. While none is set, a run
    /// takes the SpeechManager registered with the sibling services' ServiceFactory, so a host
    /// (a QML screen) that registers it need not call this.
    void setSpeechManager(SpeechManager* speechManager);

private:
    Q_DISABLE_COPY(ContextManager)
    friend class ContextManagerPrivate;
    std::unique_ptr<ContextManagerPrivate> const d;
};
