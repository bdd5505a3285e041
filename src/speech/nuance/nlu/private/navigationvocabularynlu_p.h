#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/nluserviceretry_p.h"
#include "speech/private/navigationvocabulary_p.h"

#include <QObject>
#include <QPointer>

class NluServiceManager;

// The navigation vocabulary on the speech server of the vendor's engine.
class KOVSPEECH_AUTOTEST_EXPORT NavigationVocabularyNluPrivate : public QObject, public NavigationVocabularyPrivate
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
    // Counts the queue and the request in flight in or out of what the recognizers' `ready` waits for.
    void updatePending();
    // Puts a file the server refused back into the queue and has it sent again later; the
    // error is reported once the first retries have been refused too.
    void retryRefused(const VocabularyDataFile& file);

    // A file or filter that the server keeps refusing would otherwise be sent again at once, for
    // ever: retries back off.
    NluServiceRetry retry{[this]() { resumeLoading(); }};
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
    bool m_pendingCounted = false;
};
