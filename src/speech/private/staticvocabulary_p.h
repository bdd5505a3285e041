#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/staticvocabulary.h"

#include <QQueue>
#include <QString>

// Engine-independent part of the static vocabulary; an engine back end overrides the operations.
class KOVSPEECH_AUTOTEST_EXPORT StaticVocabularyPrivate
{
public:
    StaticVocabularyPrivate() = default;
    virtual ~StaticVocabularyPrivate();

    virtual void initialize();
    virtual void add(const QString& filePath, StaticVocabularyType type, FileType fileType, UpdateAction action);
    virtual void add(const VocabularyDataFile& file, bool prepend);
    virtual void load();
    virtual bool tryToAbort();

    // Has the facade load the queue once its thread's event loop runs again.
    void postLoad();
    // Sets errorString (errorStringChanged() when it changed), then emits error(). The vocabulary
    // may be deleted on return.
    void reportError(StaticVocabulary::Error error, const QString& why);

    StaticVocabulary* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static StaticVocabularyPrivate* get(const StaticVocabulary* object) { return object->d.get(); }
    bool enabled = true;
    bool active = false; // a file is in flight
    QQueue<VocabularyDataFile> queue;
    VocabularyDataFile current;
    QString brand = QStringLiteral("ZOK");
    // Why the last failure happened, as a sentence.
    QString errorString;

private:
    Q_DISABLE_COPY(StaticVocabularyPrivate)
};
