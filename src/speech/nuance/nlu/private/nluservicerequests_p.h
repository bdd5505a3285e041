#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

class NluServiceManagerPrivate;

// The speech service's interactive requests: recognition, dictation, audio recording, prompts
// and aborts, with the inputs stored for the next recognition. Each returns the status of its
// vendor call and sets its activity flag when accepted.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceRequests
{
public:
    explicit NluServiceRequests(NluServiceManagerPrivate* d);

    void setIntentGroups(const QVector<NluIntentGroup>& groups);
    void setMediaFilter(const NluMediaFilter& filter);
    void setNavigationFullwordFilter(const NluNavigationFilter& filter);
    QByteArray gpsText(bool gpsTrackingEnabled) const;
    NluNavigationFilter recognitionNavigationFilter() const;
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
    // The kind of the abort whose result is due: the oldest one still unanswered.
    NluType takeAbortKind();

private:
    NluServiceManagerPrivate* const d;
};
