#pragma once

#include "speech/kovspeech_export.h"
#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/nlutypes.h"

#include <QMutex>
#include <QQueue>

// Engine-independent part of the navigation vocabulary; an engine back end overrides the operations.
class KOVSPEECH_AUTOTEST_EXPORT NavigationVocabularyPrivate
{
public:
    NavigationVocabularyPrivate() = default;
    virtual ~NavigationVocabularyPrivate();

    virtual void initialize();
    virtual void add(const QString& filePath, NavigationVocabularyType type, FileType fileType,
                     UpdateAction action);
    virtual void setNavigationOneShotFilter();
    virtual void load();
    virtual bool tryToAbort();

    // Appends under the mutex and has the facade load it; callable from any thread.
    void add(const VocabularyDataFile& file);
    // Has the facade load the queue once its thread's event loop runs again.
    void postLoad();
    // Sets errorString (errorStringChanged() when it changed), then emits error(); called
    // without the mutex. The vocabulary may be deleted on return.
    void reportError(NavigationVocabulary::Error error, const QString& why);

    NavigationVocabulary* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static NavigationVocabularyPrivate* get(const NavigationVocabulary* object) { return object->d.get(); }
    bool enabled = true;
    bool active = false; // a request is in flight
    QQueue<VocabularyDataFile> queue; // a file without entries is a one-shot filter request
    VocabularyDataFile current;
    // Why the last failure happened, as a sentence; used in the facade's thread only.
    QString errorString;
    // Guards the queue and the computation of active; never held while the service is called.
    mutable QMutex mutex;

private:
    Q_DISABLE_COPY(NavigationVocabularyPrivate)
};
