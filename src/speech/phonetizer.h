#pragma once

#include "speech/kovspeech_export.h"
#include "speech/phonetizerdatafile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PhonetizerPrivate;

// Has the speech server phonetize, load or unload address books, media libraries and playlist
// vocabularies, one file at a time from a queue. Files may be queued and the queue queried from
// any thread; requests and results run in the thread that owns the object.
class KOVSPEECH_EXPORT Phonetizer : public QObject
{
    Q_OBJECT

public:
    enum Error {
        RequestRefused = 0 // the server refused to start a request
    };
    Q_ENUM(Error)

    explicit Phonetizer(QObject* parent = nullptr);
    ~Phonetizer() override;

    bool isEnabled() const;
    bool isActive() const;
    // The running job does not count.
    bool isEmpty() const;
    // Whether a waiting job (not the running one) concerns the media library.
    bool isMediaPhonetizationQueued() const;

public Q_SLOTS:
    void enable();
    void disable();
    void enqueue(QString filename, PhonetizerFileType type);
    void enqueue(QStringList filenames, PhonetizerFileType type);
    void enqueue(PhonetizerDataFile dataFile);
    void enqueue(QList<PhonetizerDataFile> dataFiles);
    void dequeue(QString filename);

Q_SIGNALS:
    void enabledChanged();
    void activeChanged();
    void error(Phonetizer::Error error);
    void finished();

private Q_SLOTS:
    void _q_phonetize();
    void _q_abortProcessing();

private:
    Q_DISABLE_COPY(Phonetizer)
    friend class PhonetizerPrivate;
    std::unique_ptr<PhonetizerPrivate> const d;
};
