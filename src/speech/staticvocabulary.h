#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include <QObject>
#include <QString>

#include <memory>

struct VocabularyDataFile;
class StaticVocabularyPrivate;

// Keeps the speech server's static vocabularies current: the menu vocabularies generated from the
// installed texts of the recognizer language, and any vocabulary file its owner adds. Files wait in
// a queue and are sent one at a time. Created by the recognizer; lives in the host's event loop.
class KOVSPEECH_EXPORT StaticVocabulary : public QObject
{
    Q_OBJECT

public:
    enum Error {
        LoadFailed = 0 // a file failed to load
    };
    Q_ENUM(Error)

    StaticVocabulary();
    ~StaticVocabulary() override;

    // Queues one vocabulary file.
    void add(const QString& filePath, StaticVocabularyType type, FileType fileType, UpdateAction action);
    // Queues a prepared batch at the end of the queue.
    void add(const VocabularyDataFile& file);
    // Asks the server to abort the load in flight; true when the request went out.
    bool tryToAbort();

    bool isEnabled() const;
    bool isActive() const;
    // The file in flight does not count.
    bool isEmpty() const;

    // Brand key that chooses brand-specific texts at the next generation.
    void setBrand(const QString& brand);

public Q_SLOTS:
    void enable();
    void disable();

Q_SIGNALS:
    void enabledChanged();
    void activeChanged();
    void error(StaticVocabulary::Error error);
    void finished();
    void aborted(bool success);

private Q_SLOTS:
    void _q_load();
    void _q_abortLoading();

private:
    Q_DISABLE_COPY(StaticVocabulary)
    friend class StaticVocabularyPrivate;
    std::unique_ptr<StaticVocabularyPrivate> const d;
};
