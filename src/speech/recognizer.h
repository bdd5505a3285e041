#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizerresult.h"

#include "core/language.h"
#include "core/navigationcontext.h"
#include "core/promptdata.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <memory>

class DynamicVocabulary;
class NavigationVocabulary;
class RecognizerPrivate;
class StaticVocabulary;

/// \file
/// The host's speech recognizer and its debug printers.
/// \ingroup kov_speech

/// The host's handle on speech recognition: languages, rules (the intent groups that may be
/// recognised), dynamic slot contents and filters, starting, stopping and aborting a recognition,
/// dictation or audio recording, and the outcome through finished().
///
/// Lives in the host's event-loop thread, like the speech service it talks to: call it and
/// receive its signals there. Its state follows the speech service (stateChanged()); a start is
/// accepted only while the speech service is free for a recognition, dictation and recording and
/// no aborted request of the recognizer is still ending, and a refused request ends at once with
/// error().
/// Created and owned by the host; it owns its static, navigation and dynamic vocabularies.
///
/// Needs from the platform: the speech vendor's client library `libNuanceApi` and its server at
/// `NUANCE_NLU_CONNECTION_ADDRESS` (default "/dev/scp_natp"), reached through NluServiceManager; a
/// Prompter with its language set too, since the service connects only once both languages are
/// requested; a writable "/dev/shmem" for the vocabulary files and recordings (below
/// `KOV_PLATFORM_ROOT` when set). On a PC the vendor library is our stand-in with its simulated
/// server (NuanceSim::Simulator).
/// \ingroup kov_speech
class KOVSPEECH_EXPORT Recognizer : public QObject
{
    Q_OBJECT
    /// The current state (see State).
    Q_PROPERTY(Recognizer::State state READ state NOTIFY stateChanged)
    /// Whether a start is accepted now: the recognizer is Idle, the speech service is Available,
    /// the process's Prompter, if there is one, is Idle, and every address book, media library and
    /// playlist given to an enabled Phonetizer, and every file given to an enabled StaticVocabulary
    /// or NavigationVocabulary (the menu texts and radio genres the recognizer loads itself
    /// included), is at the server (none waits in its queue or is with the server), so that a
    /// start at `ready` hears their words. A DynamicVocabulary goes with each start and is not
    /// waited for. What an HMI binds its Talk
    /// button to. A start that does not wait for it is not held back: it runs (or is refused, when
    /// the service is busy) as before, and names still on their way are not heard.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    /// The recognizer language as a Language number (255, Language_None, until the service reports one).
    Q_PROPERTY(int language READ language NOTIFY languageChanged)
    /// The recognizer language as its code ("en_US"); empty while none is known. Writing asks for
    /// it as setLanguage() does; an unknown code is refused with errorString and
    /// error(LanguageChangeFailed), and the language stays.
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    /// The dictation language as a Language number (0 while none is chosen).
    Q_PROPERTY(int dictationLanguage READ dictationLanguage NOTIFY dictationLanguageChanged)
    /// The rules of the next start by their intent groups' catalogue names ("INTENTGROUP_PHONE");
    /// an id the catalogue lacks appears as its decimal text.
    Q_PROPERTY(QStringList ruleNames READ ruleNames NOTIFY rulesChanged)
    /// The mode of the next recognition.
    Q_PROPERTY(Recognizer::RecognitionMode recognitionMode READ recognitionMode WRITE setRecognitionMode NOTIFY recognitionModeChanged)
    /// The count set with setAlternativesCount(); stored only: the speech server takes no such
    /// input (a count other than 0 is warned about once).
    Q_PROPERTY(int alternativesCount READ alternativesCount NOTIFY alternativesCountChanged)
    /// The last outcome that finished() reported, as resultToVariantMap() gives it; empty before the
    /// first. Set, and resultChanged() emitted, before finished() reports the outcome.
    Q_PROPERTY(QVariantMap result READ result NOTIFY resultChanged)
    /// Why the last request or change failed, in words: set, and errorStringChanged() emitted,
    /// before error() reports the failure. Emptied (with errorStringChanged()) when a request
    /// starts: start(), startWithPrompt(), abort(), setLanguage(), setLanguageCode(),
    /// writePersistentData(); so after a request that succeeded it holds no older failure.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    /// The microphone's sound level as the server last reported it while listening; 0 before.
    Q_PROPERTY(int soundLevel READ soundLevel NOTIFY soundLevelChanged)
    /// The state's name ("Idle", "Listening", ...), for a screen.
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    /// The recognizer languages the server offers, as codes ("en_US"), ascending; never the
    /// placeholder "00_00".
    Q_PROPERTY(QStringList availableLanguageCodes READ availableLanguageCodes NOTIFY availableLanguagesChanged)
    /// The dictation languages the host set (setAvailableDictationLanguages()), as codes.
    Q_PROPERTY(QStringList availableDictationLanguageCodes READ availableDictationLanguageCodes
                   NOTIFY availableDictationlanguagesChanged)
    /// The dictation language as its code ("en_US"); empty while none is chosen. Writing chooses
    /// a language the server offers (availableLanguageCodes, once the server has reported them)
    /// as setDictationLanguage() does; an unknown code, "00_00" or a language the server lacks is
    /// refused with errorString and error(LanguageChangeFailed), and the dictation language stays.
    Q_PROPERTY(QString dictationLanguageCode READ dictationLanguageCode WRITE setDictationLanguageCode
                   NOTIFY dictationLanguageChanged)

public:
    /// The recognizer's state, derived from the speech service's state and activities.
    enum State {
        Initializing = 0, ///< The speech service is not ready (connecting, loading, changing a language).
        Idle = 1, ///< Ready for a start (also while a request was just sent and has not begun listening).
        Listening = 2, ///< The server listens for speech.
        SpeechDetected = 3, ///< The server has heard speech.
        Processing = 4, ///< Speech has ended; the outcome is being computed.
        Aborting = 5, ///< An abort of the running request waits for its confirmation.
        InvalideState = 255, ///< Never assigned (the name is spelt so; InvalidState is the same value).
        InvalidState = InvalideState ///< InvalideState, correctly spelt (for QML and new code).
    };
    Q_ENUM(State)

    /// What error() reports.
    enum Error {
        NotInitialized = 0, ///< Never emitted.
        LanguageChangeFailed = 1, ///< The speech service refused the language change, or a language code named no language.
        AbortFailed = 2, ///< Nothing to abort, or the service refused or failed the abort, or refused to end a dictation (stop()).
        RecognitionFailed = 3, ///< A start was refused (the recognizer or the service was busy, or the service refused the request), or the server could not hear (no audio source, a microphone that did not open, a file it cannot read: errorString() says why, and finished(NotRecognized) came just before).
        InvalidRule = 4, ///< setRules() from a list of names or ids got no list, or an entry that names no intent group of the catalogue; the rules stayed as they were.
        InvalidArgument = 5, ///< An enumeration argument (from QML, for instance) had no value of its enumeration; nothing was changed or started.
        UserError = 255, ///< Never emitted.
        PersistentDataFailed = 6, ///< writePersistentData() was refused or failed (the service not connected, or the server did not save): nothing new was saved, and the vocabularies held before are sent again after a restart.
        VocabularyLoadFailed = 7 ///< The server refused or did not load a file of the recognizer's static or navigation vocabulary (the host's application names, playlists, keywords and navigation data included), or the file of activateDynamicSlot() could not be written: errorString() names it, and its words are not heard.
    };
    Q_ENUM(Error)

    /// Only HybridMode changes the request: it lets the server also ask its online recognizer.
    /// Held in an int, so that any number a caller (QML) hands over is a value that can be checked.
    enum RecognitionMode : int {
        DefaultMode = 0, ///< On-board recognition (the default).
        OnboardMode = 1, ///< On-board recognition, as DefaultMode.
        HybridMode = 2 ///< On-board and online recognition.
    };
    Q_ENUM(RecognitionMode)

    /// The server distinguishes media filters only by these numbers.
    enum MediaFilterType : int {
        MediaFilter0 = 0, ///< Media filter type 0.
        MediaFilter1 = 1, ///< Media filter type 1.
        MediaFilter2 = 2, ///< Media filter type 2.
        MediaFilter3 = 3, ///< Media filter type 3.
        MediaFilter4 = 4 ///< Media filter type 4.
    };
    Q_ENUM(MediaFilterType)

    /// Keys of the host's settings table; the recognizer only stores the table.
    enum SettingsOption : int {
        GeneralSettings = 0, ///< The general settings.
        OnlineSettings = 1, ///< The online recognition settings.
        DictationSettings = 2 ///< The dictation settings.
    };
    Q_ENUM(SettingsOption)

    /// The host's settings table, one JSON object per option; stored, never sent.
    typedef QHash<Recognizer::SettingsOption, QJsonObject> Settings;

    /// An intent group that may be recognised; the weight is the host's and is not sent.
    struct RuleWithWeight
    {
        /// Rule 0, weight 0.
        RuleWithWeight() = default;
        /// The given intent-group id and weight.
        RuleWithWeight(quint16 rule, quint8 weight)
            : rule(rule)
            , weight(weight)
        {
        }
        /// Equal when rule and weight are.
        bool operator==(const RuleWithWeight& other) const { return rule == other.rule && weight == other.weight; }
        /// The negation of operator==().
        bool operator!=(const RuleWithWeight& other) const { return !(*this == other); }

        quint16 rule = 0; ///< Dialog-catalogue intent-group id (12289 and up).
        quint8 weight = 0; ///< The host's weight; not used by the recognizer.
    };

    /// One entry of a dynamic slot: the entry id written into the vocabulary file and its text
    /// (only the first text is used).
    struct DynamicRule
    {
        quint16 id = 0; ///< The entry id; a recognised entry reports it back.
        QStringList texts; ///< The entry's texts; only the first is used, an entry without texts is skipped.
    };

    /// The entries of one dynamic slot, as activateDynamicSlot() takes them.
    struct DynamicSlot
    {
        int slotId = 0; ///< The host's; the recognizer does not read it.
        QList<Recognizer::DynamicRule> rules; ///< The slot's entries.
    };

    /// Creates the recognizer and its three vocabularies, and asks the speech service (created on
    /// first use in this thread) to connect when it is not connected yet; the service connects once
    /// both a recognizer and a prompter language have been requested. When only one of them has
    /// been requested by the time the event loop runs, a warning names the call still needed
    /// (Prompter::setLanguage() or setLanguage()), once. A start refused meanwhile emits
    /// error(RecognitionFailed) with a warning that says why.
    Recognizer();
    /// Deletes the vocabularies. A running request of this recognizer is not aborted: the server
    /// ends it, and its outcome is dropped (no other recognizer reports it). A slot of the
    /// recognizer's own signals may delete it.
    ~Recognizer() override;

    /// Sets the dictation language and hands it to the speech service; emits dictationLanguageChanged() when it changes.
    void setDictationLanguage(Language language);
    /// The dictation language chosen when none is set and the recognizer language is no dictation language (default British English); no signal.
    void setDefaultDictationLanguage(Language language);

    /// The recognizer language (Language_None until the service reports one).
    const Language& language() const;
    /// The recognizer language's code ("en_US"), or an empty string while none is known.
    QString languageCode() const;
    /// setLanguage() for a language code ("en_US"); an unknown code is refused with errorString and
    /// error(LanguageChangeFailed), and the language stays.
    void setLanguageCode(const QString& code);
    /// The dictation language (Language_00_00 while none is chosen).
    const Language& dictationLanguage() const;
    /// The dictation language's code ("en_US"), or an empty string while none is chosen.
    QString dictationLanguageCode() const;
    /// setDictationLanguage() for a code ("en_US") of a language the server offers; anything else
    /// is refused with errorString and error(LanguageChangeFailed), the dictation language unchanged.
    void setDictationLanguageCode(const QString& code);
    /// The default dictation language.
    const Language& defaultDictationLanguage() const;
    /// The recognizer languages the server offers, as known when the recognizer was created.
    const QList<Language>& availableLanguages() const;
    /// The dictation languages the host set, as it names them.
    const QList<QString>& availableDictationLanguages() const;
    /// The name of state() ("Idle", "Listening", ...).
    QString stateName() const;
    /// availableLanguages() as codes ("en_US"), without the placeholder.
    QStringList availableLanguageCodes() const;
    /// availableDictationLanguages() as codes: each given as a code or as a text the host set
    /// with updateLanguageIdToStringHash(); names of no known language are left out.
    QStringList availableDictationLanguageCodes() const;
    /// The path set with setOutputFile(); stored only, see setOutputFile().
    const QString& outputFilePath() const;
    /// The current state.
    Recognizer::State state() const;
    /// The count set with setAlternativesCount(); stored only, see setAlternativesCount().
    quint16 alternativesCount() const;
    /// The recognition mode.
    Recognizer::RecognitionMode recognitionMode() const;
    /// The rules the next start activates.
    QList<Recognizer::RuleWithWeight> rules() const;
    /// The host's settings table.
    Recognizer::Settings settings() const;
    /// The navigation context set with setNavigationContext(); stored only, see setNavigationContext().
    NavigationContext navigationContext() const;
    /// Whether a start is accepted now (the property `ready`).
    bool isReady() const;
    /// The rules of the next start by catalogue name (the property `ruleNames`).
    QStringList ruleNames() const;
    /// The last outcome finished() reported, as a map (the property `result`).
    QVariantMap result() const;
    /// Why the last request or change failed (the property `errorString`); empty when none has
    /// failed since the last request started.
    QString errorString() const;
    /// The sound level last reported (the property `soundLevel`).
    int soundLevel() const;

    /// Sets the rules of the next start from a braced list of intent-group ids
    /// (`setRules({12289, 12290})`), each with weight 0.
    void setRules(std::initializer_list<quint16> rules);

    /// The dynamic vocabulary; owned by the recognizer, valid while it lives.
    DynamicVocabulary* dynamicVocabulary() const;
    /// The static vocabulary; owned by the recognizer, valid while it lives.
    StaticVocabulary* staticVocabulary() const;
    /// The navigation vocabulary; owned by the recognizer, valid while it lives.
    NavigationVocabulary* navigationVocabulary() const;

public Q_SLOTS:
    /// As start(); the path is not used. The speech server listens to its own audio input and the
    /// vendor interface takes no file, so a non-empty path is named in a warning. (On a PC the
    /// simulated server's audio, a file or the microphone, is chosen with the stand-in's
    /// SpeechServer of the QML module Kov.Standins, or NuanceSim::Simulator in C++.)
    void start(QString inputFilePath);
    /// Starts a request for the current rules without a prompt.
    ///
    /// The request is a dictation when the rules map to the dictation intent group alone, an
    /// audio recording into "/dev/shmem/record_audio.pcm" (below the platform root) when they map
    /// to the online point-of-interest group or the external applications' subdialog group alone,
    /// and a recognition otherwise. Rules that are no intent group of the catalogue are skipped
    /// with a warning. Emits error(RecognitionFailed) when the recognizer or the speech service is
    /// busy or the service refuses the request; otherwise the request ends with finished() or
    /// aborted(). A recognition or dictation that the server could not hear (no audio source, a
    /// microphone that did not open, a file it cannot read, each said in its answer) ends with
    /// finished(NotRecognized) and then error(RecognitionFailed); errorString() holds the server's
    /// reason before finished() ("cannot open the microphone: ...", "cannot read /tmp/call.wav:
    /// ...") and the same text is logged as a warning.
    void start();
    /// As start(), with a prompt played first: `text` in the given mode; `bargeIn` lets the user
    /// speak over the prompt.
    void startWithPrompt(QString text, PromptMode mode, bool bargeIn);
    /// Aborts the running recognition, dictation or recording; it then ends with aborted().
    ///
    /// Emits error(AbortFailed) when nothing runs or the service refuses the abort, and also
    /// when the server reports that the abort failed.
    void abort();
    /// Asks the server to end a running dictation; nothing otherwise. A stop the server refuses is
    /// error(AbortFailed), and the dictation goes on.
    void stop();
    /// Writes the entries of the slots as the vocabulary of the intent and hands it to the server.
    ///
    /// Intents gen::INTENT_Apps_StartApp (application names), gen::INTENT_Ent_ShowMediaDevice (media
    /// device names) and gen::INTENT_Ent_PlayListSlot (playlists) fill a static vocabulary, registered
    /// again after a language change; gen::INTENT_Mes_MessageWordSubstitute fills the message
    /// correction vocabulary and every other intent the pick list (dynamic vocabularies, sent
    /// with the next start). No entries unload (or remove) that vocabulary. A file that cannot
    /// be written is error(VocabularyLoadFailed), its errorString naming the intent, the file and
    /// why; the new words are not heard and the server keeps the ones it had (also after a
    /// language change).
    void activateDynamicSlot(ushort intentId, QList<Recognizer::DynamicSlot> slotList);
    /// Asks the speech service for the recognizer language.
    ///
    /// languageChanged() follows once the server has changed (at once when the service had
    /// nothing to change); a refusal emits error(LanguageChangeFailed). The recognizer is
    /// Initializing while the server changes its language.
    void setLanguage(Language language);
    /// Sets the dictation languages the host offers (texts as convertLanguageIdToString() gives).
    ///
    /// When no dictation language is chosen yet, chooses the recognizer language if it is in the
    /// list, else the default dictation language if that is.
    void setAvailableDictationLanguages(QList<QString> languages);
    /// Loads the external applications' keyword vocabulary file (an ECO file) as a static
    /// vocabulary; it is loaded again after every language change.
    void loadThirdPartyKeywords(QString filePath);
    /// Stores a path for outputFilePath(). The speech server keeps the audio it hears and takes no
    /// file to write it to, so no file is written: a path that is not empty is warned about (once
    /// in the process).
    void setOutputFile(QString outputFilePath);
    /// Stores a count for alternativesCount() and emits alternativesCountChanged(). The speech server
    /// takes no such count (it returns the intents it found, ranked), so it changes no
    /// recognition: a count other than 0 is warned about (once per recognizer).
    void setAlternativesCount(ushort alternatives);
    /// Sets the rules (dialog-catalogue intent-group ids) of the next start, each with weight 0.
    void setRules(QList<quint16> rules);
    /// Sets the rules of the next start; emits rulesChanged() when they change.
    void setRules(QList<Recognizer::RuleWithWeight> rules);
    /// Sets the rules of the next start from intent groups given by catalogue name
    /// ("INTENTGROUP_PHONE") or id (12289 and up), each with weight 0: what QML calls with a list.
    ///
    /// An entry that names no intent group of the catalogue refuses the whole list: a warning names
    /// it, error(InvalidRule) follows, the rules stay as they were and false is returned.
    bool setRules(const QVariantList& rules);
    /// As setRules(const QVariantList&) for a value that holds a list (what QML hands over for any
    /// argument); anything else (a single name or id, an object, null, undefined) is refused in
    /// the same way, with a warning that says what was given.
    bool setRules(const QVariant& rules);
    /// Sets the mode of the next recognition; emits recognitionModeChanged() when it changes.
    void setRecognitionMode(Recognizer::RecognitionMode recognitionMode);
    /// Whether the next recognition asks the server to track the position (GPS); no signal.
    void setLocationTracking(bool enabled);
    /// Stores the navigation context and emits navigationContextChanged() when it changes. The
    /// speech server takes no navigation context, so it is sent nowhere: a context other than the
    /// default is warned about (once per recognizer).
    void setNavigationContext(NavigationContext navigationContext);
    /// Stores one option's entry of the table (settingId is its SettingsOption value), or the
    /// whole table when settingId is 0 and the tables differ; emits settingsChanged() with the
    /// id when something changed. The settings are stored only: the speech server takes no such
    /// table, and a table that is not empty is warned about (once per recognizer).
    void setSettings(Recognizer::Settings settings, uchar settingId);
    /// setSettings(settings, 0).
    void setSettings(Recognizer::Settings settings);
    /// Hands the media filter of the next recognitions to the speech service: per filter type
    /// the ids (sent as decimal texts). Replaces the previous filter; nothing is kept here.
    void setMediaFilter(QHash<Recognizer::MediaFilterType, QList<quint32> > mediaFilter);
    /// Hands the navigation full-word filter to the speech service: per selection criterion the
    /// value; criteria the server does not know are skipped. Replaces the previous filter.
    void setNavigationFullwordFilter(QHash<quint16, QByteArray> navigationFilter);
    /// Sets the navigation one-shot filter (province and city ids) and queues its upload with the
    /// navigation vocabulary; the outcome comes with navigationFilterChanged().
    void setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId);
    /// Asks the speech server to save its persistent data (and, once it has, the checksums of the
    /// vocabularies it holds). A refusal, or a service that is not connected, emits
    /// error(PersistentDataFailed) with errorString; nothing is saved then.
    void writePersistentData();
    /// Stores the online recognizer's address and hands it to the speech service at once; the
    /// server takes it when it next initialises (at the connection, also after a loss of the
    /// server). An invalid URL leaves the service's address as it was; no signal.
    void setOffboardAddress(QUrl url);
    /// Hands the online user id to the speech service and emits userIdChanged(), also when it is unchanged.
    void setOffboardUserId(QByteArray userId);

Q_SIGNALS:
    /// The recognizer language changed.
    void languageChanged();
    /// availableLanguages() changed.
    void availableLanguagesChanged();
    /// The dictation language changed.
    void dictationLanguageChanged();
    /// availableDictationLanguages() changed (the name is spelt so).
    void availableDictationlanguagesChanged();
    /// The state changed to `state`.
    void stateChanged(Recognizer::State state);
    /// alternativesCount() changed.
    void alternativesCountChanged();
    /// rules() changed.
    void rulesChanged();
    /// recognitionMode() changed.
    void recognitionModeChanged();
    /// navigationContext() changed.
    void navigationContextChanged();
    /// The outcome of the navigation one-shot filter's upload: true when the server took it.
    void navigationFilterChanged(bool success);
    /// The settings changed: `rowId` is the option changed, 0 also for the whole table.
    void settingsChanged(uchar rowId);
    /// The outcome of a request.
    ///
    /// Every start that is not refused with error(RecognitionFailed) ends once: with finished()
    /// when its outcome arrives, or with aborted() alone when an abort that ends it (abort(), the
    /// speech service's abort of its activity or the service's general abort) was asked for before
    /// the outcome reached the recognizer; the outcome is then dropped. Either end finds the
    /// service free, so that a start from its slot is accepted and followed; aborted() comes once
    /// the recognizer is Idle again, finished() just before it returns to Idle. Without a running
    /// request, aborted() also tells of a confirmed abort of the speech service's phonetization or
    /// navigation vocabulary loading, or of its general abort.
    void finished(RecognizerResult::ResultType type, RecognizerResult result);
    /// A request or change was refused or failed (see Error); also a file of the recognizer's
    /// static or navigation vocabulary that the server refused or did not load
    /// (VocabularyLoadFailed, after that vocabulary's own error()), and a dynamic slot's file that
    /// could not be written (VocabularyLoadFailed, from activateDynamicSlot()).
    void error(Recognizer::Error error);
    /// The microphone's sound level as the server reports it (soundLevel() holds it already).
    void soundLevelChanged(int soundLevel);
    /// setOffboardUserId() was called with `userId`.
    void userIdChanged(QByteArray userId);
    /// A request ended by an abort, or a confirmed abort of the service (see finished()).
    void aborted();
    /// isReady() changed.
    void readyChanged();
    /// result() changed: finished() reports an outcome next.
    void resultChanged();
    /// errorString() changed: error() reports a failure next.
    void errorStringChanged();

private:
    Q_DISABLE_COPY(Recognizer)
    friend class RecognizerPrivate;
    std::unique_ptr<RecognizerPrivate> const d;
};

/// Writes "Recognizer::Error { " and the enumerator's name (empty for a value without one) and " }".
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, Recognizer::Error error);
/// Writes "Recognizer::State { " and the enumerator's name (empty for a value without one) and " }".
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, Recognizer::State state);
/// Writes "Rule { ", the id, ", ", the intent group's name ("Unknown Rule" for an unknown id) and " }"; not the weight.
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const Recognizer::RuleWithWeight& rule);
/// Writes the rules in parentheses, separated by ", ", each as the rule printer writes it: the same
/// text whichever Qt version prints the list.
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, const QList<Recognizer::RuleWithWeight>& rules);
/// Temporaries (qDebug() << error) bind here.
inline QDebug operator<<(QDebug&& debug, Recognizer::Error error) { return debug << error; }
/// Temporaries (qDebug() << state) bind here.
inline QDebug operator<<(QDebug&& debug, Recognizer::State state) { return debug << state; }
/// Temporaries (qDebug() << rule) bind here.
inline QDebug operator<<(QDebug&& debug, const Recognizer::RuleWithWeight& rule) { return debug << rule; }

Q_DECLARE_METATYPE(Recognizer::RuleWithWeight)
Q_DECLARE_METATYPE(Recognizer::DynamicRule)
Q_DECLARE_METATYPE(Recognizer::DynamicSlot)
