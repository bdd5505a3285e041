#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/private/navigationvocabulary_p.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class NluServiceManager;

// The navigation vocabulary on the speech server of the vendor's engine.
class KOVSPEECH_EXPORT NavigationVocabularyNluPrivate : public QObject, public NavigationVocabularyPrivate
{
    Q_OBJECT

public:
    NavigationVocabularyNluPrivate();
    ~NavigationVocabularyNluPrivate() override;

    using NavigationVocabularyPrivate::add;
    void initialize() override;
    void add(const QString& filePath, NavigationVocabularyType type, FileType fileType,
             UpdateAction action) override;
    void setNavigationOneShotFilter() override;
    bool tryToAbort() override;

    NluStatus loadVocabulary(const VocabularyDataFile& file);
    void updateActive();
    // Puts a file the server refused back into the queue and has it sent again later; false when
    // it has been refused too often and is given up (error reported).
    bool retryRefused(const VocabularyDataFile& file);

    // A file or filter that the server keeps refusing would otherwise be sent again for ever:
    // retries wait retryInterval, doubled each time, and stop after maximumRetries.
    int maximumRetries = 3;
    int retryInterval = 1000;
    int refusals = 0;
    QTimer retryTimer;
    // The answer in flight is expected to be ABORTED because we asked for it.
    bool abortRequested = false;

public Q_SLOTS:
    void checkFilterResult(bool success);
    void checkResult(NluStatus result);
    void checkAborted(NluStatus result, NluType type);
    void resumeLoading();
    void load() override;

private:
    QPointer<NluServiceManager> m_service;
};
