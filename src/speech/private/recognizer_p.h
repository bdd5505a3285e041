#pragma once

#include "speech/kovspeech_export.h"
#include "speech/recognizer.h"

#include "core/language.h"
#include "core/navigationcontext.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class DynamicVocabulary;
class NavigationVocabulary;
class StaticVocabulary;

// What the recognizer keeps, and the plain setters. The engine operations are virtual and do
// nothing here; an engine back end overrides them.
class KOVSPEECH_AUTOTEST_EXPORT RecognizerPrivate
{
public:
    RecognizerPrivate();
    virtual ~RecognizerPrivate();

    virtual void initialize() {}
    virtual void start(const QString& inputFilePath) { Q_UNUSED(inputFilePath) }
    virtual void startWithPrompt(const QString& text, const PromptMode& mode, bool bargeIn)
    {
        Q_UNUSED(text) Q_UNUSED(mode) Q_UNUSED(bargeIn)
    }
    virtual void abort() {}
    virtual void stop() {}
    virtual void activateDynamicSlot(quint16 intentId, const QList<Recognizer::DynamicSlot>& slotList)
    {
        Q_UNUSED(intentId) Q_UNUSED(slotList)
    }
    virtual void setLanguage(Language language);
    virtual void setAvailableDictationLanguages(const QList<QString>& languages);
    virtual void loadThirdPartyKeywords(const QString& filePath) { Q_UNUSED(filePath) }
    virtual void setDictationLanguage(Language language) { Q_UNUSED(language) }
    virtual void setState(Recognizer::State state);
    virtual void setOutputFile(const QString& path);
    virtual void setAlternativesCount(quint16 count);
    virtual void setRules(const QList<quint16>& rules);
    virtual void setRules(const QList<Recognizer::RuleWithWeight>& rules);
    virtual void setRecognitionMode(Recognizer::RecognitionMode mode);
    virtual void setNavigationContext(const NavigationContext& context);
    virtual void setSettings(const Recognizer::Settings& settings, uchar settingId);
    virtual void setOffboardUserId(const QByteArray& userId) { Q_UNUSED(userId) }
    virtual void setMediaFilter(const QHash<Recognizer::MediaFilterType, QList<quint32> >& filters)
    {
        Q_UNUSED(filters)
    }
    virtual void setNavigationFullwordFilter(const QHash<quint16, QByteArray>& filters) { Q_UNUSED(filters) }
    virtual void setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId)
    {
        Q_UNUSED(provinceId) Q_UNUSED(cityId)
    }
    virtual void writePersistentData() {}
    // Empties errorString as a request starts: it tells of the last request's failure only.
    void clearErrorString();

    // The settings that the speech server takes no input for: a host that sets one hears so once.
    enum NotUsed : quint8 {
        NotUsedOutputFile = 1,
        NotUsedAlternatives = 2,
        NotUsedNavigationContext = 4,
        NotUsedSettings = 8
    };
    void warnNotUsedOnce(NotUsed setting, const char* function, const char* what);
    quint8 warnedNotUsed = 0;

    // Stores the online recognizer's address; the back end also hands it to the speech service,
    // which takes it at its next initialisation.
    virtual void setOffboardAddress(const QUrl& url) { offboardAddress = url; }
    // Whether the speech service takes any request now; the engine back end knows.
    virtual bool isServiceAvailable() const { return false; }

    // Recomputes `ready` and emits readyChanged() when it changed.
    void updateReady();
    // Logs `why` as a warning of `function`, sets errorString (errorStringChanged() when it
    // changed), then emits error(): a screen's handler of error() reads why.
    void reportError(const char* function, Recognizer::Error error, const QString& why);
    // Logs `why` as a warning of `function` and sets errorString (errorStringChanged() when it
    // changed); the caller reports the error. The recognizer may be deleted on return.
    void setErrorString(const char* function, const QString& why);
    // As reportError(), for a failure a part of the recognizer (a vocabulary) has logged already:
    // one fault, one message.
    void relayError(Recognizer::Error error, const QString& why);
    // Sets the result property (resultChanged()), then emits finished(): QML runs its handlers
    // before any C++ connection, so only what is set before the emission is there for them.
    void reportFinished(RecognizerResult::ResultType type, const RecognizerResult& result);
    bool computeReady() const;

    Recognizer* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static RecognizerPrivate* get(const Recognizer* object) { return object->d.get(); }
    Language language = Language_None;
    Language dictationLanguage = Language_00_00; // not chosen yet
    Language defaultDictationLanguage = Language_en_GB;
    QList<Language> availableLanguages;
    QList<QString> availableDictationLanguages;
    QString outputFilePath;
    Recognizer::State state = Recognizer::Initializing;
    quint16 alternativesCount = 0;
    QList<Recognizer::RuleWithWeight> rules;
    Recognizer::RecognitionMode recognitionMode = Recognizer::DefaultMode;
    bool locationTracking = false;
    Recognizer::Settings settings;
    DynamicVocabulary* dynamicVocabulary = nullptr;
    StaticVocabulary* staticVocabulary = nullptr;
    NavigationVocabulary* navigationVocabulary = nullptr;
    QUrl offboardAddress;
    NavigationContext navigationContext;
    bool ready = false;
    QVariantMap lastResult;
    QString errorString;
    int soundLevel = 0;

private:
    Q_DISABLE_COPY(RecognizerPrivate)
};
