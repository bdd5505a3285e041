/*
 * Tracks the registered dynamic vocabulary files and decides which of them go to the NLU service.
 * The constructor inverts the catalogue's type-to-groups table into a group-to-types one; add(),
 * remove() and clear() change only the local registrations. updateDynamicVocabularies() then picks
 * the entries that match the service's current intent groups and hands them over, so it has to run
 * after such a change for the service to see it.
 */
#include "speech/nuance/nlu/private/dynamicvocabularynlu_p.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/nluservicemanager.h"

namespace {

// The engine's top-level intent group, for catalogue groups missing from the engine's table.
const int TopLevelIntentGroup = 105;

nuance_natp_Dyn_Vocab_Type_enum_ engineType(DynamicVocabularyType type)
{
    // A type without a table entry becomes engine value 0 rather than an error.
    return NluTypes::dynamicVocabularyTypes.value(type, nuance_natp_Dyn_Vocab_Type_enum_(0));
}

} // namespace

DynamicVocabularyNluPrivate::DynamicVocabularyNluPrivate()
{
    loadIntentGroups();
}

void DynamicVocabularyNluPrivate::loadIntentGroups()
{
    const std::unordered_map<int, int>& toEngine = DialogSpec::intentGroupToNluIntentGroup();
    // The table is ordered by type, so every list comes out in ascending type order.
    for (const auto& row : DialogSpec::dynamicVocabularyIntentGroups()) {
        // The row's key is cast directly, without the lookup that engineType() does, so the
        // catalogue table must hold engine type numbers.
        const auto type = nuance_natp_Dyn_Vocab_Type_enum_(row.first);
        for (int intentGroupId : row.second) {
            const auto found = toEngine.find(intentGroupId);
            const int engineGroup = found == toEngine.end() ? TopLevelIntentGroup : found->second;
            intentGroupVocabularies[nuance_natp_Intent_Group_enum_(engineGroup)].append(type);
        }
    }
}

void DynamicVocabularyNluPrivate::add(const QString& filePath, DynamicVocabularyType type, FileType fileType)
{
    const nuance_natp_Dyn_Vocab_Type_enum_ vocabularyType = engineType(type);
    const QByteArray path = filePath.toLatin1();
    const nuance_natp_File_Type_enum_ engineFileType =
        NluTypes::fileTypes.value(fileType, nuance_natp_File_Type_enum_(0));
    // The recognizer registers its pick list again at every activation: keep one registration.
    for (int i = 0; i < vocabularies.size(); ++i) {
        // Type and path must both match; the same type with another path becomes a further entry.
        if (vocabularies.types.at(i) == vocabularyType && vocabularies.paths.at(i) == path) {
            vocabularies.fileTypes[i] = engineFileType;
            return;
        }
    }
    vocabularies.append(vocabularyType, path, engineFileType, nuance_natp_UPDATE_ACTION_FULLUPDATE);
}

void DynamicVocabularyNluPrivate::remove(DynamicVocabularyType type)
{
    vocabularies.remove(engineType(type));
}

void DynamicVocabularyNluPrivate::clear()
{
    vocabularies.clear();
}

NluDynamicVocabularies DynamicVocabularyNluPrivate::select(const QVector<NluIntentGroup>& intentGroups) const
{
    NluDynamicVocabularies selection;
    for (NluIntentGroup group : intentGroups) {
        // A group without vocabularies gives an empty list and adds nothing.
        const QList<nuance_natp_Dyn_Vocab_Type_enum_> types = intentGroupVocabularies.value(group);
        for (nuance_natp_Dyn_Vocab_Type_enum_ type : types) {
            const int index = vocabularies.types.indexOf(type);
            // Groups can share types: with registered types 1 and 3 in one group and 3 and 5 in
            // the next, and three different paths, the result is 1, 3, 5.
            if (index < 0 || selection.contains(type))
                continue;
            const QByteArray& path = vocabularies.paths.at(index);
            // A file registered under two types is sent once, under the type reached first.
            if (selection.contains(path))
                continue;
            selection.append(type, path, vocabularies.fileTypes.at(index), nuance_natp_UPDATE_ACTION_FULLUPDATE);
        }
    }
    return selection;
}

void DynamicVocabularyNluPrivate::updateDynamicVocabularies()
{
    NluServiceManager* service = NluServiceManager::instance();
    service->setDynamicVocabularies(select(service->intentGroups()));
}
