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

#include <memory>

class DynamicVocabulary;
class NavigationVocabulary;
class RecognizerPrivate;
class StaticVocabulary;

// The host's handle on speech recognition: languages, rules (the intent groups that may be
// recognised), dynamic slot contents and filters, starting, stopping and aborting a recognition,
// dictation or audio recording, and the outcome through finished(). Lives in the host's event-loop
// thread, like the speech service it talks to.
// Created and owned by the host; it owns its static, navigation and dynamic vocabularies.
class KOVSPEECH_EXPORT Recognizer : public QObject
{
    Q_OBJECT

public:
    enum State {
        Initializing = 0,
        Idle = 1,
        Listening = 2,
        SpeechDetected = 3,
        Processing = 4,
        Aborting = 5,
        InvalideState = 255
    };
    Q_ENUM(State)

    enum Error {
        NotInitialized = 0,
        LanguageChangeFailed = 1,
        AbortFailed = 2,
        RecognitionFailed = 3,
        UserError = 255
    };
    Q_ENUM(Error)

    // Only HybridMode changes the request: it lets the server also ask its online recognizer.
    enum RecognitionMode {
        DefaultMode = 0,
        OnboardMode = 1,
        HybridMode = 2
    };
    Q_ENUM(RecognitionMode)

    // The server distinguishes media filters only by these numbers.
    enum MediaFilterType {
        MediaFilter0 = 0,
        MediaFilter1 = 1,
        MediaFilter2 = 2,
        MediaFilter3 = 3,
        MediaFilter4 = 4
    };
    Q_ENUM(MediaFilterType)

    // Keys of the host's settings table; the recognizer only stores the table.
    enum SettingsOption {
        GeneralSettings = 0,
        OnlineSettings = 1,
        DictationSettings = 2
    };
    Q_ENUM(SettingsOption)

    typedef QHash<Recognizer::SettingsOption, QJsonObject> Settings;

    // An intent group that may be recognised; the weight is the host's and is not sent.
    struct RuleWithWeight
    {
        RuleWithWeight() = default;
        RuleWithWeight(quint16 rule, quint8 weight)
            : rule(rule)
            , weight(weight)
        {
        }
        bool operator==(const RuleWithWeight& other) const { return rule == other.rule && weight == other.weight; }
        bool operator!=(const RuleWithWeight& other) const { return !(*this == other); }

        quint16 rule = 0; // dialog-catalogue intent-group id
        quint8 weight = 0;
    };

    // One entry of a dynamic slot: the entry id written into the vocabulary file and its text
    // (only the first text is used).
    struct DynamicRule
    {
        quint16 id = 0;
        QStringList texts;
    };

    struct DynamicSlot
    {
        int slotId = 0; // the host's; the recognizer does not read it
        QList<Recognizer::DynamicRule> rules;
    };

    Recognizer();
    ~Recognizer() override;

    void setDictationLanguage(Language language);
    void setDefaultDictationLanguage(Language language);

    const Language& language() const;
    const Language& dictationLanguage() const;
    const Language& defaultDictationLanguage() const;
    const QList<Language>& availableLanguages() const;
    const QList<QString>& availableDictationLanguages() const;
    const QString& outputFilePath() const;
    Recognizer::State state() const;
    quint16 alternativesCount() const;
    Recognizer::RecognitionMode recognitionMode() const;
    QList<Recognizer::RuleWithWeight> rules() const;
    Recognizer::Settings settings() const;
    NavigationContext navigationContext() const;

    DynamicVocabulary* dynamicVocabulary() const;
    StaticVocabulary* staticVocabulary() const;
    NavigationVocabulary* navigationVocabulary() const;

public Q_SLOTS:
    void start(QString inputFilePath);
    void start();
    void startWithPrompt(QString text, PromptMode mode, bool bargeIn);
    void abort();
    void stop();
    void activateDynamicSlot(ushort intentId, QList<Recognizer::DynamicSlot> slotList);
    void setLanguage(Language language);
    void setAvailableDictationLanguages(QList<QString> languages);
    void loadThirdPartyKeywords(QString filePath);
    void setOutputFile(QString outputFilePath);
    void setAlternativesCount(ushort alternatives);
    void setRules(QList<quint16> rules);
    void setRules(QList<Recognizer::RuleWithWeight> rules);
    void setRecognitionMode(Recognizer::RecognitionMode recognitionMode);
    void setLocationTracking(bool enabled);
    void setNavigationContext(NavigationContext navigationContext);
    void setSettings(Recognizer::Settings settings, uchar settingId);
    void setSettings(Recognizer::Settings settings);
    void setMediaFilter(QHash<Recognizer::MediaFilterType, QList<quint32> > mediaFilter);
    void setNavigationFullwordFilter(QHash<quint16, QByteArray> navigationFilter);
    void setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId);
    void writePersistentData();
    void setOffboardAddress(QUrl url);
    void setOffboardUserId(QByteArray userId);

Q_SIGNALS:
    void languageChanged();
    void availableLanguagesChanged();
    void dictationLanguageChanged();
    void availableDictationlanguagesChanged();
    void stateChanged(Recognizer::State state);
    void alternativesCountChanged();
    void rulesChanged();
    void recognitionModeChanged();
    void navigationContextChanged();
    void navigationFilterChanged(bool success);
    void settingsChanged(uchar rowId);
    // Every start that is not refused with error(RecognitionFailed) ends once: with finished()
    // when its outcome arrives, or with aborted() alone when an abort that ends it (abort(), the
    // speech service's abort of its activity or the service's general abort) was asked for before
    // the outcome reached the recognizer; the outcome is then dropped. Either end finds the
    // service free, so that a start from its slot is accepted and followed; aborted() comes once
    // the recognizer is Idle again, finished() just before it returns to Idle. Without a running
    // request, aborted() also tells of a confirmed abort of the speech service's phonetization or
    // navigation vocabulary loading, or of its general abort.
    void finished(RecognizerResult::ResultType type, RecognizerResult result);
    void error(Recognizer::Error error);
    void soundLevelChanged(int soundLevel);
    void userIdChanged(QByteArray userId);
    void aborted();

private:
    Q_DISABLE_COPY(Recognizer)
    friend class RecognizerPrivate;
    std::unique_ptr<RecognizerPrivate> const d;
};

KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, Recognizer::Error error);
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, Recognizer::State state);
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const Recognizer::RuleWithWeight& rule);
// Temporaries (qDebug() << state) bind here.
inline QDebug operator<<(QDebug&& debug, Recognizer::Error error) { return debug << error; }
inline QDebug operator<<(QDebug&& debug, Recognizer::State state) { return debug << state; }
inline QDebug operator<<(QDebug&& debug, const Recognizer::RuleWithWeight& rule) { return debug << rule; }

Q_DECLARE_METATYPE(Recognizer::RuleWithWeight)
Q_DECLARE_METATYPE(Recognizer::DynamicRule)
Q_DECLARE_METATYPE(Recognizer::DynamicSlot)
