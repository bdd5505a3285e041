#pragma once

#include "speech/dynamicvocabulary.h"
#include "speech/kovspeech_export.h"

// Engine-independent part of the dynamic vocabulary; an engine back end overrides the operations.
class KOVSPEECH_AUTOTEST_EXPORT DynamicVocabularyPrivate
{
public:
    DynamicVocabularyPrivate() = default;
    virtual ~DynamicVocabularyPrivate();

    virtual void add(const QString& filePath, DynamicVocabularyType type, FileType fileType);
    virtual void remove(DynamicVocabularyType type);
    virtual void clear();
    virtual void updateDynamicVocabularies();

    DynamicVocabulary* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static DynamicVocabularyPrivate* get(const DynamicVocabulary* object) { return object->d.get(); }

private:
    DynamicVocabularyPrivate(const DynamicVocabularyPrivate&) = delete;
    DynamicVocabularyPrivate& operator=(const DynamicVocabularyPrivate&) = delete;
};
