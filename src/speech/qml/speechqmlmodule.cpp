// The QML module Kov.Speech: the speech library's own objects in QML.

#include "speech/qml/dialogcatalogue_p.h"
#include "speech/qml/speechserviceview_p.h"

#include "core/language.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/qmlmodule_p.h"
#include "speech/dialogspec.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/prompter.h"
#include "speech/recognizer.h"

#include <QLoggingCategory>
#include <QMetaEnum>

#include <algorithm>

namespace {

// The plugin logs as the speech library does ("kov.speech"), so that one rule quiets both.
const QLoggingCategory& lcKovSpeechQml()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.speech", QtInfoMsg);
    return *category;
}

} // namespace

DialogCatalogue* DialogCatalogue::instance()
{
    // Lives as long as the process: engines come and go, the catalogue does not change.
    static Kov::NeverDestroyed<DialogCatalogue> catalogue;
    return &catalogue.get();
}

int DialogCatalogue::intentGroup(const QString& name) const
{
    return DialogSpec::intentGroupByName(name.toStdString());
}

QString DialogCatalogue::intentGroupName(int id) const
{
    const auto& names = DialogSpec::intentGroupNames();
    const auto found = names.find(id);
    return found == names.end() ? QString() : QString::fromStdString(found->second);
}

QString DialogCatalogue::intentName(int id) const
{
    // There is no check here: the empty text for an unknown id rests on intentById() returning an
    // entry with an empty name, as slotById() must for slotName().
    return QString::fromStdString(DialogSpec::intentById(id).name);
}

int DialogCatalogue::intent(const QString& name) const
{
    return DialogSpec::intentByName(name.toStdString()).id;
}

QString DialogCatalogue::slotName(int id) const
{
    return QString::fromStdString(DialogSpec::slotById(id).name);
}

int DialogCatalogue::language(const QString& code) const
{
    return convertIsoToLanguageId(code.toLatin1());
}

QString DialogCatalogue::languageCode(int language) const
{
    return QString::fromLatin1(convertLanguageIdToIso(static_cast<Language>(language)));
}

namespace {

// Codes of languages, ascending by number, without the placeholder and languages without a code.
QStringList codesOf(QList<Language> languages)
{
    // Sorts the function's own copy by enum number, not by code, so the list a caller passed keeps
    // its order.
    std::sort(languages.begin(), languages.end());
    QStringList codes;
    for (Language language : qAsConst(languages)) {
        const QByteArray iso = convertLanguageIdToIso(language);
        // Two tests are needed: the placeholder has a code of its own, "00_00", and would pass the
        // test for an empty one.
        if (language != Language_00_00 && !iso.isEmpty())
            codes.append(QString::fromLatin1(iso));
    }
    return codes;
}

} // namespace

QStringList DialogCatalogue::languageCodes() const
{
    QList<Language> languages;
    // Tries each number below Language_None and keeps those with a code, so gaps in the numbering
    // do no harm. codesOf() then drops the placeholder.
    for (int number = 0; number < int(Language_None); ++number) {
        if (!convertLanguageIdToIso(Language(number)).isEmpty())
            languages.append(Language(number));
    }
    return codesOf(languages);
}

SpeechServiceView* SpeechServiceView::instance()
{
    // Lives as long as the process, as the catalogue; it holds nothing but its connections.
    static Kov::NeverDestroyed<SpeechServiceView> view;
    // Runs at each call, not just the first, so that a service created anew since then gets
    // connected the next time the view is asked for.
    view->attach();
    return &view.get();
}

void SpeechServiceView::attach()
{
    NluServiceManager* current = service();
    // m_attached is a QPointer and turns null when its service is deleted, so a new service at the
    // same address still counts as new. For the same service the return keeps the connections from
    // doubling, which would forward each signal twice.
    if (m_attached == current)
        return;
    m_attached = current;
    // The argument of the service's signal is dropped and state() read again, which casts the
    // value to the view's own State for QML.
    connect(current, &NluServiceManager::stateChanged, this, [this] { Q_EMIT stateChanged(state()); });
    connect(current, &NluServiceManager::activityFlagsChanged, this, &SpeechServiceView::activityFlagsChanged);
    connect(current, &NluServiceManager::prompterLanguageChanged, this, &SpeechServiceView::prompterLanguageChanged);
    connect(current, &NluServiceManager::recognizerLanguageChanged, this,
            &SpeechServiceView::recognizerLanguageChanged);
    connect(current, &NluServiceManager::availableLanguagesChanged, this,
            &SpeechServiceView::availableLanguagesChanged);
    Q_EMIT availableLanguagesChanged();
}

QStringList SpeechServiceView::recognizerLanguageCodes() const
{
    return codesOf(service()->availableRecognizerLanguages().values());
}

QStringList SpeechServiceView::prompterLanguageCodes() const
{
    return codesOf(service()->availablePrompterLanguages().values());
}

QString SpeechServiceView::prompterLanguageCode() const
{
    return QString::fromLatin1(convertLanguageIdToIso(service()->prompterLanguage()));
}

QString SpeechServiceView::recognizerLanguageCode() const
{
    return QString::fromLatin1(convertLanguageIdToIso(service()->recognizerLanguage()));
}

bool SpeechServiceView::isAvailable(int flag) const
{
    const QMetaEnum flags = QMetaEnum::fromType<ActivityFlag>();
    // valueToKey() gives null unless the number is that of one enumerator, so the OR of two
    // activities is refused while Idle passes.
    if (!flags.valueToKey(flag)) {
        qCWarning(lcKovSpeechQml) << Q_FUNC_INFO << flag
                                  << "is not one of SpeechService's activity flags; refused";
        return false;
    }
    return service()->isAvailable(NluServiceManager::ActivityFlag(flag));
}

QString SpeechServiceView::stateName(int value) const
{
    // For an unknown number valueToKey() returns null, which fromLatin1() turns into an empty
    // text.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(value));
}

const char* kovQmlModuleUri()
{
    return "Kov.Speech";
}

QList<Kov::Qml::QmlType> kovQmlModuleTypes()
{
    using namespace Kov::Qml;
    // The singletons are registered with their instance() functions, so QML gets the same objects
    // as C++. RecognizerResultType cannot be created from QML: it serves for its enum, under the
    // name RecognizerResult.
    return {creatable<Recognizer>("Recognizer"), creatable<Prompter>("Prompter"),
            singleton<SpeechServiceView, &SpeechServiceView::instance>("SpeechService"),
            singleton<DialogCatalogue, &DialogCatalogue::instance>("Catalogue"),
            uncreatable<RecognizerResultType>("RecognizerResult")};
}
