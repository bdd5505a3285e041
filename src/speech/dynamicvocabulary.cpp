/*
 * Passes each public call on to a private object obtained from the backend factory, so what a call
 * does depends on the implementation created there. The base methods defined here do nothing,
 * whatever arguments they get.
 */
#include "speech/dynamicvocabulary.h"

#include "speech/private/backends_p.h"
#include "speech/private/dynamicvocabulary_p.h"

DynamicVocabularyPrivate::~DynamicVocabularyPrivate() = default;

void DynamicVocabularyPrivate::add(const QString&, DynamicVocabularyType, FileType)
{
}

void DynamicVocabularyPrivate::remove(DynamicVocabularyType)
{
}

void DynamicVocabularyPrivate::clear()
{
}

void DynamicVocabularyPrivate::updateDynamicVocabularies()
{
}

DynamicVocabulary::DynamicVocabulary()
    : d(Kov::Backends::createDynamicVocabulary())
{
    d->q = this;
}

// Defaulted here because unique_ptr needs the complete private type to delete it.
DynamicVocabulary::~DynamicVocabulary() = default;

void DynamicVocabulary::add(const QString& filePath, DynamicVocabularyType type, FileType fileType)
{
    d->add(filePath, type, fileType);
}

void DynamicVocabulary::remove(DynamicVocabularyType type)
{
    d->remove(type);
}

void DynamicVocabulary::clear()
{
    d->clear();
}

void DynamicVocabulary::updateDynamicVocabularies()
{
    d->updateDynamicVocabularies();
}
