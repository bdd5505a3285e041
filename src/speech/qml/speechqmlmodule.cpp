// The QML module Kov.Speech: the speech library's own objects in QML.

#include "speech/qml/dialogcatalogue_p.h"

#include "core/language.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/qmlmodule_p.h"
#include "speech/dialogspec.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/prompter.h"
#include "speech/recognizer.h"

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

const char* kovQmlModuleUri()
{
    return "Kov.Speech";
}

QList<Kov::Qml::QmlType> kovQmlModuleTypes()
{
    using namespace Kov::Qml;
    return {creatable<Recognizer>("Recognizer"), creatable<Prompter>("Prompter"),
            singleton<NluServiceManager, &NluServiceManager::instance>("SpeechService"),
            singleton<DialogCatalogue, &DialogCatalogue::instance>("Catalogue")};
}
