#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include <QString>

#include <memory>

class DynamicVocabularyPrivate;

/// \file
/// The dynamic vocabulary files registered for recognitions.
/// \ingroup kov_speech

/// The dynamic vocabulary files registered for recognitions (pick lists, stations, navigation
/// cities and streets, ...). Before each recognition the recognizer has the ones its intent groups
/// can use handed to the speech service. Used only from the recognizer's thread.
/// Created and owned by the recognizer.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT DynamicVocabulary final
{
public:
    /// No files registered.
    DynamicVocabulary();
    /// Forgets the files; what the speech service was handed stays.
    virtual ~DynamicVocabulary();

    /// Registers a file; a path already registered under the same type is not added twice.
    ///
    /// The file itself is not read here; it must exist when a recognition uses it.
    void add(const QString& filePath, DynamicVocabularyType type, FileType fileType);
    /// Forgets every file of that type.
    void remove(DynamicVocabularyType type);
    /// Forgets every file.
    void clear();
    /// Selects the files for the intent groups of the next recognition and hands them to the
    /// speech service (an empty selection clears the previous one).
    ///
    /// The intent groups are those last given to the speech service; per vocabulary type the
    /// first registered file is taken.
    void updateDynamicVocabularies();

private:
    DynamicVocabulary(const DynamicVocabulary&) = delete;
    DynamicVocabulary& operator=(const DynamicVocabulary&) = delete;

    friend class DynamicVocabularyPrivate;
    std::unique_ptr<DynamicVocabularyPrivate> const d;
};
