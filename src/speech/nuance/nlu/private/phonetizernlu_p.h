#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/nluserviceretry_p.h"
#include "speech/private/phonetizer_p.h"

#include <QList>
#include <QObject>
#include <QPointer>

class NluServiceManager;

// The phonetizer on the speech server of the vendor's engine.
class KOVSPEECH_AUTOTEST_EXPORT PhonetizerNluPrivate : public QObject, public PhonetizerPrivate
{
    Q_OBJECT

public:
    PhonetizerNluPrivate();
    ~PhonetizerNluPrivate() override;

    void initialize() override;
    void phonetize() override;
    void abortProcessing() override;

    // Load when the server has the file's current content phonetized, else full update; unload
    // for the unload types.
    Q_INVOKABLE NluUpdateAction phonetizationAction(PhonetizerDataFile dataFile);
    // The same with the checksum of the file's content already taken.
    NluUpdateAction phonetizationAction(const PhonetizerDataFile& dataFile, const QByteArray& fileChecksum) const;
    bool isLoaded(const PhonetizerDataFile& dataFile, const QByteArray& fileChecksum) const;
    NluStatus sendRequest(const PhonetizerDataFile& dataFile, NluUpdateAction action);
    bool serviceAvailable() const;
    void updateActive();
    void queueChanged() override;
    // Counts this phonetizer in the jobs that keep recognizers from being ready while it is
    // enabled and has jobs waiting or with the server, and out again.
    void updatePending();

    // The update action of the running job.
    NluUpdateAction updateAction = nuance_natp_UPDATE_ACTION_FULLUPDATE;
    // The file of the job whose abort the server took and has yet to confirm; empty otherwise.
    QString abortAsked;
    // The next job waits after the server refused to start one.
    NluServiceRetry retry{[this]() { resumePhonetize(); }};

public Q_SLOTS:
    void checkResult(NluStatus result);
    void checkResult(NluStatus result, QList<NluStaticVocabularyType> types);
    // The server's answer to an abort: a failed answer to ours is reported.
    void checkAborted(NluStatus result, NluType kind);
    void resumePhonetize();

private:
    QPointer<NluServiceManager> m_service;
    bool m_pendingCounted = false; // guarded by the mutex
};
