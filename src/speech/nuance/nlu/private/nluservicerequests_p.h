#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <QObject>

class NluEngine;
class NluServiceActivity;

// The speech service's interactive requests: recognition, dictation, audio recording, prompts
// and aborts, with the inputs stored for the next recognition. Each returns the status of its
// engine call and sets its activity flag when accepted. Owns those inputs; sends through the
// engine (and reads the engine's recognizer language there), and tells the results what it sent
// through its signals.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceRequests : public QObject
{
    Q_OBJECT

public:
    NluServiceRequests(NluServiceActivity& activity, NluEngine& engine);

    void setDictationLanguage(Language language);
    void setIntentGroups(const QVector<NluIntentGroup>& groups);
    void setMediaFilter(const NluMediaFilter& filter);
    void setNavigationFullwordFilter(const NluNavigationFilter& filter);
    QByteArray gpsText(bool gpsTrackingEnabled) const;
    NluNavigationFilter recognitionNavigationFilter() const;
    void setDynamicVocabularies(const NluDynamicVocabularies& vocabularies);
    NluStatus recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled, const QString& promptText,
                        NluPrompterType promptType, bool hybridEnabled, bool gpsTrackingEnabled);
    NluStatus dictate(const QString& promptText, NluPrompterType promptType, bool bargeIn);
    NluStatus stopDictate();
    NluStatus recordAudio(const QString& filePath, const QString& promptText, NluPrompterType promptType,
                          bool bargeInEnabled);
    NluStatus promptPlay(const QString& text, NluPrompterDomain domain, NluPrompterType type);
    NluStatus promptPause();
    NluStatus promptResume(int skipSentenceCount);
    NluStatus abort(NluType kind);

    Language dictationLanguage = Language_00_00;
    QString currentCity;
    Position gpsPosition;
    NluMediaFilter mediaFilter;
    NluNavigationFilter navigationFullwordFilter;
    QVector<NluIntentGroup> intentGroups;
    NluDynamicVocabularies dynamicVocabularies;
    QByteArray offboardUserId;

Q_SIGNALS:
    // The server took a request of `flag` (Recognizing, Dictating, Recording); emitted before
    // the flag is announced.
    void requestAccepted(NluServiceManager::ActivityFlag flag);
    // An abort of `kind` was sent, before its flag is announced; `accepted` when the server took it.
    void abortSent(NluType kind, bool accepted);

private:
    NluServiceActivity& activity;
    NluEngine& engine;
};
