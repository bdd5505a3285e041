#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include <QObject>
#include <QString>

#include <memory>

class NavigationVocabularyPrivate;

// Sends navigation data files and one-shot filter requests to the speech server, one at a time.
// Files may be queued from any thread; sending and results run in the thread that owns the object.
class KOVSPEECH_EXPORT NavigationVocabulary : public QObject
{
    Q_OBJECT

public:
    enum Error {
        LoadFailed = 0 // a file or filter failed to load
    };
    Q_ENUM(Error)

    NavigationVocabulary();
    ~NavigationVocabulary() override;

    void add(const QString& filePath, NavigationVocabularyType type, FileType fileType, UpdateAction action);
    // Queues a request that sends the one-shot filter stored in the speech service.
    void setNavigationOneShotFilter();
    // Asks the server to abort the request in flight; true when the request went out.
    bool tryToAbort();

    bool isEnabled() const;
    bool isActive() const;
    // The request in flight does not count.
    bool isEmpty() const;

public Q_SLOTS:
    void enable();
    void disable();

Q_SIGNALS:
    void enabledChanged();
    void activeChanged();
    void error(NavigationVocabulary::Error error);
    void finished();
    void aborted(bool success);

private Q_SLOTS:
    void _q_load();
    void _q_abortLoading();

private:
    Q_DISABLE_COPY(NavigationVocabulary)
    friend class NavigationVocabularyPrivate;
    std::unique_ptr<NavigationVocabularyPrivate> const d;
};
