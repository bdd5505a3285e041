#pragma once

#include "context/strategies/private/remoteproviderstrategy_p.h"

#include "context/strategies/thirdpartystrategy.h"

#include "services/http/httpdata.h"
#include "services/speex/speexcodec.h"

#include <QString>
#include <QStringList>

#include <atomic>

class HttpBackendClient;

class ThirdPartyStrategyPrivate : public RemoteProviderStrategyPrivate
{
public:
    explicit ThirdPartyStrategyPrivate(ThirdPartyStrategy* strategy);

    static ThirdPartyStrategyPrivate* get(const ThirdPartyStrategy* strategy) { return strategy->d; }

    static QString encodedFilePath();
    // The recognizer's own recording file: the only recording we delete.
    static QString ownRecordingPath();
    // Creates the audio folder when missing; false (with a warning) when it cannot be used.
    static bool prepareAudioFolder();
    // A file name of ours for the `index`th audio part, keeping a plain extension of `sentName`.
    static QString audioFileName(int index, const QByteArray& sentName);
    // Both requests begin and end alike; `step` is the signature of the request's function, which
    // begins its messages. start: when the backend is ready, the request to the provider with the
    // headers of `mode` in `request` and the connection to send it on; null otherwise. submit:
    // refuses a request whose headers are unsafe, else logs `text` and the request and sends it.
    HttpBackendClient* startRequest(ThirdPartyStrategy::DialogMode mode, HttpData& request, const char* step);
    bool submitRequest(HttpBackendClient* client, const HttpData& request, const char* text, const char* step);
    // The rest of a dialog step once its request was sent (or failed to be): reads the answer
    // within `timeout` ms and writes it into the intent. `step` is the signature of the step,
    // which begins its warnings.
    bool finishDialogStep(RecognizerIntent& intent, bool sent, int timeout, const char* step);

    ThirdPartyStrategy* const q;
    QString keyword;
    QString requestUrl;
    SpeexCodec::EncoderConfig encoderConfig;
    QByteArray sessionId;
    // The audio files of the last answer, removed when the next answer is saved.
    QStringList savedAudio;
    std::atomic<int> firstDialogTimeout{15000};
    std::atomic<int> continuationTimeout{30000};
};
