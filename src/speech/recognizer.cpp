/*
 * Gives hosts and QML one object to start, stop and configure speech recognition, and tells them
 * its state, errors and outcomes. Recognizer checks some arguments and passes calls to a
 * RecognizerPrivate from Kov::Backends, which holds the values and signals through its back
 * pointer q. Readiness is derived, not set: a change of state or of the count of vocabulary
 * uploads leads to updateReady(), which weighs both with the service and the prompters. The lists
 * of recognizers and prompters and the upload count are shared by the whole process.
 */
#include "speech/recognizer.h"

#include "core/private/qtcompat_p.h"
#include "core/private/sentence_p.h"
#include "speech/dialogspec.h"
#include "speech/dynamicvocabulary.h"
#include "speech/navigationvocabulary.h"
#include "speech/private/backends_p.h"
#include "speech/private/languagecodes_p.h"
#include "speech/private/recognizer_p.h"
#include "speech/private/setandnotify_p.h"
#include "speech/private/speechinstances_p.h"
#include "speech/private/logging_p.h"
#include "speech/prompter.h"
#include "core/private/neverdestroyed_p.h"
#include "speech/staticvocabulary.h"

#include <QMetaEnum>
#include <QPointer>

#include <atomic>

namespace {

// Types that cross threads or travel in queued signals and state-machine signal events.
void registerRecognizerMetaTypes()
{
    qRegisterMetaType<Recognizer::State>("Recognizer::State");
    qRegisterMetaType<Recognizer::Error>("Recognizer::Error");
    qRegisterMetaType<Recognizer::RecognitionMode>("Recognizer::RecognitionMode");
    qRegisterMetaType<Recognizer::RuleWithWeight>("Recognizer::RuleWithWeight");
    qRegisterMetaType<Recognizer::DynamicRule>("Recognizer::DynamicRule");
    qRegisterMetaType<Recognizer::DynamicSlot>("Recognizer::DynamicSlot");
    qRegisterMetaType<QList<Recognizer::RuleWithWeight> >("QList<Recognizer::RuleWithWeight>");
    qRegisterMetaType<QList<Recognizer::DynamicSlot> >("QList<Recognizer::DynamicSlot>");
    qRegisterMetaType<RecognizerResult>("RecognizerResult");
    qRegisterMetaType<RecognizerResult::ResultType>("RecognizerResult::ResultType");
}

template <typename E>
QDebug& printEnum(QDebug& debug, const char* prefix, E value)
{
    const char* name = QMetaEnum::fromType<E>().valueToKey(int(value));
    debug.nospace() << prefix << (name ? name : "") << " }";
    debug.space();
    return debug;
}

} // namespace

// Runs when the library is loaded, so the types are known before the first Recognizer exists.
Q_CONSTRUCTOR_FUNCTION(registerRecognizerMetaTypes)

QDebug& operator<<(QDebug& debug, Recognizer::Error error)
{
    return printEnum(debug, "Recognizer::Error { ", error);
}

QDebug& operator<<(QDebug& debug, Recognizer::State state)
{
    return printEnum(debug, "Recognizer::State { ", state);
}

QDebug& operator<<(QDebug& debug, const Recognizer::RuleWithWeight& rule)
{
    const auto& names = DialogSpec::intentGroupNames();
    const auto found = names.find(rule.rule);
    const QString name =
        found == names.end() ? QStringLiteral("Unknown Rule") : QString::fromStdString(found->second);
    debug.nospace() << "Rule { " << QString::number(rule.rule) << ", " << name << " }";
    return debug;
}

QDebug operator<<(QDebug debug, const QList<Recognizer::RuleWithWeight>& rules)
{
    // Qt 6 names the container before its items; hosts' logs and tests read the list as it is.
    return debug << Kov::QtCompat::debugList(rules);
}

// --- SpeechInstances -----------------------------------------------------------------------------

QList<Recognizer*>& SpeechInstances::recognizers()
{
    // Holds plain pointers and owns none of them: Recognizer's constructor adds itself and its
    // destructor takes itself out. Being a local static, the list exists from its first use,
    // whatever the order of static initialisation.
    static Kov::NeverDestroyed<QList<Recognizer*>> list;
    return *list;
}

QList<Prompter*>& SpeechInstances::prompters()
{
    static Kov::NeverDestroyed<QList<Prompter*>> list;
    return *list;
}

void SpeechInstances::updateReadiness()
{
    for (Recognizer* recognizer : recognizers())
        RecognizerPrivate::get(recognizer)->updateReady();
}

namespace {

std::atomic<int> pendingVocabularyUploads{0};

} // namespace

void SpeechInstances::vocabularyUploadsChanged(int delta, QObject* context)
{
    // The count must change before readiness is computed again, since computeReady() reads it.
    // With one upload running, a delta of 1 makes it 2 and two deltas of -1 bring it to 0, and
    // only then is nothing pending.
    pendingVocabularyUploads.fetch_add(delta);
    // AutoConnection runs the update at once when context lives in the calling thread, and
    // otherwise posts it to the thread of context. Without a context only the count changes, and
    // readiness follows at the next update.
    if (context)
        QMetaObject::invokeMethod(context, [] { SpeechInstances::updateReadiness(); }, Qt::AutoConnection);
}

bool SpeechInstances::vocabularyUploadsPending()
{
    return pendingVocabularyUploads.load() > 0;
}

namespace {

// Rules as a person reads them: [INTENTGROUP_PHONE, INTENTGROUP_APPS], or "none".
QString rulesForPeople(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("none")
                           : QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// --- RecognizerPrivate ---------------------------------------------------------------------------

RecognizerPrivate::RecognizerPrivate()
    : dynamicVocabulary(new DynamicVocabulary)
    , staticVocabulary(new StaticVocabulary)
    , navigationVocabulary(new NavigationVocabulary)
{
}

RecognizerPrivate::~RecognizerPrivate()
{
    delete dynamicVocabulary;
    dynamicVocabulary = nullptr;
    delete staticVocabulary;
    staticVocabulary = nullptr;
    delete navigationVocabulary;
    navigationVocabulary = nullptr;
}

void RecognizerPrivate::setLanguage(Language newLanguage)
{
    if (language == newLanguage)
        return;
    language = newLanguage;
    emit q->languageChanged();
}

void RecognizerPrivate::setAvailableDictationLanguages(const QList<QString>& languages)
{
    if (availableDictationLanguages == languages)
        return;
    availableDictationLanguages = languages;
    emit q->availableDictationlanguagesChanged();

    // Picks a dictation language only while none is chosen, so a choice already made is kept even
    // if the new list lacks it. This is read after the signal, so a handler may choose first.
    if (dictationLanguage != Language_00_00 || language == Language_None)
        return;
    // Named by code or by the host's text for it: QML names languages by code.
    QList<Language> offered;
    for (const QString& name : languages)
        offered.append(Kov::languageNamed(name));
    // The recognizer's own language wins over the default. With language en_US and default de_DE,
    // a list of both gives en_US, a list with only de_DE gives de_DE, and a list with neither
    // leaves the dictation language as it is.
    if (offered.contains(language))
        setDictationLanguage(language);
    else if (offered.contains(defaultDictationLanguage))
        setDictationLanguage(defaultDictationLanguage);
}

void RecognizerPrivate::setState(Recognizer::State newState)
{
    if (state == newState)
        return;
    state = newState;
    // A slot of stateChanged() may delete the recognizer.
    const QPointer<Recognizer> alive(q);
    emit q->stateChanged(newState);
    // Readiness follows the signal, so a slot of stateChanged() that calls isReady() may still get
    // the value for the former state.
    if (alive)
        updateReady();
}

bool RecognizerPrivate::computeReady() const
{
    // Ready needs all of these at once: an idle recognizer, an available service, no upload
    // pending and idle prompters. The prompters are those of the whole process, so a prompt
    // started elsewhere blocks it too; with no prompter the loop has nothing to object to.
    if (state != Recognizer::Idle || !isServiceAvailable() || SpeechInstances::vocabularyUploadsPending())
        return false;
    for (const Prompter* prompter : SpeechInstances::prompters()) {
        if (prompter->state() != Prompter::Idle)
            return false;
    }
    return true;
}

void RecognizerPrivate::updateReady()
{
    // q is set after the backend is built, so a call during construction has no object to signal
    // through and does nothing.
    if (!q)
        return;
    Kov::setAndNotify(ready, computeReady(), q, &Recognizer::readyChanged);
}

void RecognizerPrivate::reportError(const char* function, Recognizer::Error error, const QString& why)
{
    // A handler may delete the recognizer: nothing of it is touched after its signal unless it lives.
    const QPointer<Recognizer> alive(q);
    // The text goes first, so that a handler of error() finds the matching errorString().
    setErrorString(function, why);
    if (alive)
        emit q->error(error);
}

void RecognizerPrivate::setErrorString(const char* function, const QString& reason)
{
    const QString why = Kov::sentence(reason);
    qCWarning(lcKovSpeech).noquote() << function << why;
    Kov::setAndNotify(errorString, why, q, &Recognizer::errorStringChanged);
}

void RecognizerPrivate::relayError(Recognizer::Error error, const QString& why)
{
    const QPointer<Recognizer> alive(q);
    // Does as reportError() does but writes no warning to the log.
    Kov::setAndNotify(errorString, Kov::sentence(why), q, &Recognizer::errorStringChanged);
    if (alive)
        emit q->error(error);
}

void RecognizerPrivate::clearErrorString()
{
    if (errorString.isEmpty())
        return;
    errorString.clear();
    emit q->errorStringChanged();
}

void RecognizerPrivate::warnNotUsedOnce(NotUsed setting, const char* function, const char* what)
{
    // One bit per kind of setting: after a first output file has warned, a second one is silent,
    // while a first count of alternatives still warns.
    if (warnedNotUsed & setting)
        return;
    warnedNotUsed |= setting;
    qCWarning(lcKovSpeech).noquote() << function << what
                                     << "is stored only: the speech server takes no such input, so it "
                                        "changes no recognition (this warning comes once)";
}

void RecognizerPrivate::reportFinished(RecognizerResult::ResultType type, const RecognizerResult& result)
{
    const QPointer<Recognizer> alive(q);
    // Stored before both signals, so QML that reads result in a handler of finished() gets the
    // same outcome. resultChanged() goes out without a comparison, even when two outcomes are
    // equal.
    lastResult = resultToVariantMap(type, result);
    emit q->resultChanged();
    if (alive)
        emit q->finished(type, result);
}

void RecognizerPrivate::setOutputFile(const QString& path)
{
    outputFilePath = path;
}

void RecognizerPrivate::setAlternativesCount(quint16 count)
{
    if (alternativesCount == count)
        return;
    alternativesCount = count;
    emit q->alternativesCountChanged();
}

void RecognizerPrivate::setRules(const QList<quint16>& ids)
{
    QList<Recognizer::RuleWithWeight> weighted;
    weighted.reserve(ids.size());
    for (const quint16 id : ids)
        weighted.append(Recognizer::RuleWithWeight(id, 0));
    setRules(weighted);
}

void RecognizerPrivate::setRules(const QList<Recognizer::RuleWithWeight>& newRules)
{
    if (rules == newRules)
        return;
    rules = newRules;
    emit q->rulesChanged();
}

void RecognizerPrivate::setRecognitionMode(Recognizer::RecognitionMode mode)
{
    if (recognitionMode == mode)
        return;
    recognitionMode = mode;
    emit q->recognitionModeChanged();
}

void RecognizerPrivate::setNavigationContext(const NavigationContext& context)
{
    if (!(navigationContext != context))
        return;
    navigationContext = context;
    emit q->navigationContextChanged();
}

void RecognizerPrivate::setSettings(const Recognizer::Settings& newSettings, uchar settingId)
{
    if (settingId == 0 && settings != newSettings) {
        settings = newSettings;
        emit q->settingsChanged(0);
        return;
    }
    const auto option = static_cast<Recognizer::SettingsOption>(settingId);
    if (!settings.contains(option))
        settings.insert(option, QJsonObject());
    // With a nonzero id only that option is taken from the table given, and its other entries are
    // ignored. If the option is missing there, value() gives an empty object, which replaces the
    // stored one.
    const QJsonObject given = newSettings.value(option);
    if (settings.value(option) != given) {
        settings.insert(option, given);
        emit q->settingsChanged(settingId);
    }
}

// --- Recognizer ----------------------------------------------------------------------------------

Recognizer::Recognizer()
    : QObject(nullptr)
    , d(Kov::Backends::createRecognizer())
{
    // Must come first: the calls below may signal through q, and updateReady() does nothing
    // without it.
    d->q = this;
    // Tested before this object joins the list, so it does not count itself. A recognizer made
    // after the former one was deleted brings no warning, since the destructor takes it off the
    // list.
    if (!SpeechInstances::recognizers().isEmpty())
        qCWarning(lcKovSpeech) << Q_FUNC_INFO
                               << "A second Recognizer in this process: the speech service has one "
                                  "recognition at a time, and every Recognizer follows its state and "
                                  "receives every outcome. Create one Recognizer and share it.";
    SpeechInstances::recognizers().append(this);
    d->initialize();
    d->updateReady();
}

Recognizer::~Recognizer()
{
    // The body runs before the members are destroyed, so updateReadiness() cannot reach a
    // recognizer whose private part is already gone.
    SpeechInstances::recognizers().removeAll(this);
}

void Recognizer::setDictationLanguage(Language language)
{
    d->setDictationLanguage(language);
}

void Recognizer::setDefaultDictationLanguage(Language language)
{
    d->defaultDictationLanguage = language;
}

const Language& Recognizer::language() const
{
    // The reference is to the stored value and lives no longer than the recognizer; it shows later
    // changes, so copy it to keep the language of this moment. The other getters that return
    // references do the same.
    return d->language;
}

const Language& Recognizer::dictationLanguage() const
{
    return d->dictationLanguage;
}

const Language& Recognizer::defaultDictationLanguage() const
{
    return d->defaultDictationLanguage;
}

const QList<Language>& Recognizer::availableLanguages() const
{
    return d->availableLanguages;
}

const QList<QString>& Recognizer::availableDictationLanguages() const
{
    return d->availableDictationLanguages;
}


const QString& Recognizer::outputFilePath() const
{
    return d->outputFilePath;
}

Recognizer::State Recognizer::state() const
{
    return d->state;
}

quint16 Recognizer::alternativesCount() const
{
    return d->alternativesCount;
}

Recognizer::RecognitionMode Recognizer::recognitionMode() const
{
    return d->recognitionMode;
}

QList<Recognizer::RuleWithWeight> Recognizer::rules() const
{
    return d->rules;
}

Recognizer::Settings Recognizer::settings() const
{
    return d->settings;
}

NavigationContext Recognizer::navigationContext() const
{
    return d->navigationContext;
}

bool Recognizer::isReady() const
{
    // Returns the value of the last updateReady(), not a fresh one: whatever changes an input of
    // computeReady() has to cause that call, or this stays out of date.
    return d->ready;
}

QStringList Recognizer::ruleNames() const
{
    const auto& names = DialogSpec::intentGroupNames();
    QStringList result;
    for (const RuleWithWeight& rule : qAsConst(d->rules)) {
        const auto found = names.find(rule.rule);
        // An id without a name appears as its number, so the names match rules() in length and
        // order.
        result.append(found == names.end() ? QString::number(rule.rule) : QString::fromStdString(found->second));
    }
    return result;
}

QVariantMap Recognizer::result() const
{
    return d->lastResult;
}

QString Recognizer::errorString() const
{
    return d->errorString;
}

int Recognizer::soundLevel() const
{
    return d->soundLevel;
}

DynamicVocabulary* Recognizer::dynamicVocabulary() const
{
    return d->dynamicVocabulary;
}

StaticVocabulary* Recognizer::staticVocabulary() const
{
    return d->staticVocabulary;
}

NavigationVocabulary* Recognizer::navigationVocabulary() const
{
    return d->navigationVocabulary;
}

void Recognizer::start(QString inputFilePath)
{
    // The speech server listens to its own audio input and the vendor interface takes no file, so
    // the path cannot be honoured; hosts rely on this call starting as start() does, so it still
    // does, and the warning keeps the dropped path from passing unnoticed.
    if (!inputFilePath.isEmpty()) {
        qCWarning(lcKovSpeech).noquote()
            << Q_FUNC_INFO << "The path" << inputFilePath
            << "is not used: the speech server listens to its own audio input (on a PC the simulated "
               "server's file or microphone is chosen with SpeechServer of Kov.Standins)";
    }
    // Must come before the backend starts: start() may report an error of its own, which a later
    // clearing would wipe out.
    d->clearErrorString();
    d->start(inputFilePath);
}

void Recognizer::start()
{
    d->clearErrorString();
    d->start(QString());
}

void Recognizer::startWithPrompt(QString text, PromptMode mode, bool bargeIn)
{
    d->clearErrorString();
    // Takes the modes to be numbered without gaps from FilePrompt to OffboardPrompt; a mode added
    // outside that range would be refused here.
    if (int(mode) < FilePrompt || int(mode) > OffboardPrompt) {
        d->reportError(Q_FUNC_INFO, InvalidArgument, QStringLiteral("Not a prompt mode: %1 - nothing started").arg(int(mode)));
        return;
    }
    d->startWithPrompt(text, mode, bargeIn);
}

void Recognizer::abort()
{
    d->clearErrorString();
    d->abort();
}

void Recognizer::stop()
{
    d->stop();
}

void Recognizer::activateDynamicSlot(ushort intentId, QList<Recognizer::DynamicSlot> slotList)
{
    d->activateDynamicSlot(intentId, slotList);
}

void Recognizer::setLanguage(Language language)
{
    d->clearErrorString();
    d->setLanguage(language);
}

QString Recognizer::languageCode() const
{
    return QString::fromLatin1(convertLanguageIdToIso(language()));
}

void Recognizer::setLanguageCode(const QString& code)
{
    d->clearErrorString();
    const Language language = convertIsoToLanguageId(code.toLatin1());
    if (code.isEmpty() || language == Language_None) {
        // Both texts go in with one arg() call, so a "%2" inside the code given is not taken for a
        // placeholder.
        d->reportError(Q_FUNC_INFO, LanguageChangeFailed,
                       QStringLiteral("Unknown language code \"%1\" (codes look like \"en_US\"); the recognizer keeps %2")
                           .arg(code, languageCode().isEmpty() ? QStringLiteral("none") : languageCode()));
        return;
    }
    setLanguage(language);
}

void Recognizer::setAvailableDictationLanguages(QList<QString> languages)
{
    d->setAvailableDictationLanguages(languages);
}

void Recognizer::loadThirdPartyKeywords(QString filePath)
{
    d->loadThirdPartyKeywords(filePath);
}

void Recognizer::setOutputFile(QString outputFilePath)
{
    // Only a path warns; an empty text, which clears the setting, does not. The value is stored in
    // both cases, so outputFilePath() returns what was set.
    if (!outputFilePath.isEmpty())
        d->warnNotUsedOnce(RecognizerPrivate::NotUsedOutputFile, Q_FUNC_INFO,
                           "The output file (the audio of a recognition)");
    d->setOutputFile(outputFilePath);
}

void Recognizer::setAlternativesCount(ushort alternatives)
{
    if (alternatives != 0)
        d->warnNotUsedOnce(RecognizerPrivate::NotUsedAlternatives, Q_FUNC_INFO,
                           "The count of alternatives (the server returns the intents it found, ranked)");
    d->setAlternativesCount(alternatives);
}

void Recognizer::setRules(QList<quint16> rules)
{
    // Stores the ids unchecked, unlike the overloads for QVariant; an id the catalogue lacks shows
    // in ruleNames() as a number.
    d->setRules(rules);
}

bool Recognizer::setRules(const QVariantList& rules)
{
    const auto& names = DialogSpec::intentGroupNames();
    // The ids are gathered first and set only after the last entry has passed, so one bad entry
    // leaves the former rules whole. An empty list passes and clears the rules.
    QList<quint16> ids;
    for (const QVariant& entry : rules) {
        int id = 0;
        QString given;
        bool isNumber = false;
        const double number = entry.userType() == QMetaType::QString ? 0 : entry.toDouble(&isNumber);
        if (entry.userType() == QMetaType::QString) {
            given = QLatin1Char('"') + entry.toString() + QLatin1Char('"');
            id = DialogSpec::intentGroupByName(entry.toString().toStdString());
        } else if (isNumber) {
            given = QString::number(number, 'g', 17);
            // The range comes first, as converting a double that does not fit to int is undefined.
            // So 70000 fails the range of a 16-bit id, and 3.5 fails because int() makes it 3.
            if (number >= 0 && number <= 65535 && number == double(int(number)) && names.count(int(number)))
                id = int(number);
        } else {
            given = entry.isValid() ? QStringLiteral("a value of type ") + QLatin1String(entry.typeName())
                                    : QStringLiteral("nothing (undefined)");
        }
        // 0 stands for failure in all three branches, so the number 0 is refused as well.
        if (!id) {
            d->reportError(Q_FUNC_INFO, InvalidRule, QStringLiteral("Not an intent group of the dialog catalogue: %1 - the rules stay %2")
                                            .arg(given, rulesForPeople(ruleNames())));
            return false;
        }
        ids.append(quint16(id));
    }
    d->setRules(ids);
    return true;
}

bool Recognizer::setRules(const QVariant& rules)
{
    const int type = rules.userType();
    // A single name is not taken as a list of one: the text "INTENTGROUP_PHONE" goes on to the
    // refusal below. toList() turns a list of strings into the form the other overload reads.
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList)
        return setRules(rules.toList());
    QString given;
    // The order of the tests decides the wording. A text is tested before the number, because a
    // text can convert to double, and is left out of the null test, because an empty one may count
    // as null.
    if (!rules.isValid())
        given = QStringLiteral("nothing (undefined)");
    else if (rules.isNull() && type != QMetaType::QString)
        given = QStringLiteral("null");
    else if (type == QMetaType::QString)
        given = QLatin1Char('"') + rules.toString() + QLatin1Char('"');
    else if (type == QMetaType::QVariantMap || qstrcmp(rules.typeName(), "QJSValue") == 0)
        given = QStringLiteral("an object"); // what QML hands over for {}
    else if (rules.canConvert<double>() && type != QMetaType::QVariantMap)
        given = QStringLiteral("the number ") + QString::number(rules.toDouble(), 'g', 17);
    else
        given = QStringLiteral("a value of type ") + QLatin1String(rules.typeName());
    d->reportError(Q_FUNC_INFO, InvalidRule, QStringLiteral("Not a list of intent groups: %1 - give a list of names or ids, "
                                               "[] for none; the rules stay %2")
                                    .arg(given, rulesForPeople(ruleNames())));
    return false;
}

void Recognizer::setRules(std::initializer_list<quint16> rules)
{
    d->setRules(QList<quint16>(rules));
}

void Recognizer::setRules(QList<Recognizer::RuleWithWeight> rules)
{
    d->setRules(rules);
}

void Recognizer::setRecognitionMode(Recognizer::RecognitionMode recognitionMode)
{
    if (!QMetaEnum::fromType<RecognitionMode>().valueToKey(int(recognitionMode))) {
        d->reportError(Q_FUNC_INFO, InvalidArgument, QStringLiteral("Not a recognition mode: %1 - the mode stays %2")
                                            .arg(int(recognitionMode))
                                            .arg(QLatin1String(QMetaEnum::fromType<RecognitionMode>().valueToKey(
                                                int(d->recognitionMode)))));
        return;
    }
    d->setRecognitionMode(recognitionMode);
}

void Recognizer::setLocationTracking(bool enabled)
{
    d->locationTracking = enabled;
}

void Recognizer::setNavigationContext(NavigationContext navigationContext)
{
    // A default context is the cleared setting and needs no warning; it is stored like any other.
    if (navigationContext != NavigationContext())
        d->warnNotUsedOnce(RecognizerPrivate::NotUsedNavigationContext, Q_FUNC_INFO, "The navigation context");
    d->setNavigationContext(navigationContext);
}

void Recognizer::setSettings(Recognizer::Settings settings, uchar settingId)
{
    if (!settings.isEmpty())
        d->warnNotUsedOnce(RecognizerPrivate::NotUsedSettings, Q_FUNC_INFO, "The settings table");
    d->setSettings(settings, settingId);
}

void Recognizer::setSettings(Recognizer::Settings settings)
{
    setSettings(settings, 0);
}

void Recognizer::setMediaFilter(QHash<Recognizer::MediaFilterType, QList<quint32> > mediaFilter)
{
    d->setMediaFilter(mediaFilter);
}

void Recognizer::setNavigationFullwordFilter(QHash<quint16, QByteArray> navigationFilter)
{
    d->setNavigationFullwordFilter(navigationFilter);
}

void Recognizer::setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId)
{
    d->setNavigationOneShotFilter(provinceId, cityId);
}

void Recognizer::writePersistentData()
{
    d->clearErrorString();
    d->writePersistentData();
}

void Recognizer::setOffboardAddress(QUrl url)
{
    d->setOffboardAddress(url);
}

void Recognizer::setOffboardUserId(QByteArray userId)
{
    d->setOffboardUserId(userId);
    // Signals at each call, even with the same id, unlike the setters that compare first.
    emit userIdChanged(userId);
}
