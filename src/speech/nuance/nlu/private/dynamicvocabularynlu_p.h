#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/private/dynamicvocabulary_p.h"

#include <QHash>
#include <QList>

// The dynamic vocabularies handed to the vendor's engine with each recognition.
class KOVSPEECH_AUTOTEST_EXPORT DynamicVocabularyNluPrivate : public DynamicVocabularyPrivate
{
public:
    DynamicVocabularyNluPrivate();

    void add(const QString& filePath, DynamicVocabularyType type, FileType fileType) override;
    void remove(DynamicVocabularyType type) override;
    void clear() override;
    void updateDynamicVocabularies() override;

    // The files the given engine intent groups can use, in the order they are sent.
    NluDynamicVocabularies select(const QVector<NluIntentGroup>& intentGroups) const;

    // Engine intent group -> the dynamic vocabulary types it can use, in ascending type order.
    QHash<nuance_natp_Intent_Group_enum_, QList<nuance_natp_Dyn_Vocab_Type_enum_>> intentGroupVocabularies;
    // The registered files, in registration order.
    NluDynamicVocabularies vocabularies;

private:
    void loadIntentGroups();
};
