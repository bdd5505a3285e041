// The recognizer, the prompter and the dialog catalogue, as a host uses them.
#include "hostcalls.h"

#include <speech/dialogspecgen.h>
#include <speech/prompter.h>
#include <speech/recognizer.h>
#include <speech/recognizerresult.h>

#include <QDebug>

void speechCalls()
{
    // Both objects live on the heap so that they outlast this function: the connections made below
    // matter once the event loop runs, after the function has returned.
    auto* recognizer = new Recognizer;
    auto* prompter = new Prompter;
    recognizer->setLanguage(Language_en_US);
    prompter->setLanguage(Language_en_US);

    recognizer->setRules(QList<quint16>{quint16(gen::INTENTGROUP_TOPLEVEL), quint16(gen::INTENTGROUP_PHONE)});
    recognizer->setRules({12289});
    recognizer->setRecognitionMode(Recognizer::RecognitionMode(0));

    // The recognizer is also the context object of this connection, so the connection goes when it
    // is destroyed and the captured pointer can't be used afterwards.
    QObject::connect(recognizer, &Recognizer::readyChanged, recognizer, [recognizer] {
        if (recognizer->isReady())
            recognizer->start();
    });
    QObject::connect(recognizer, &Recognizer::finished, recognizer,
                     [](RecognizerResult::ResultType type, const RecognizerResult& result) {
                         // The order of the ids comes from the list, as a hash has none of its
                         // own. value() gives a default intent for an id that the hash lacks.
                         for (int id : result.order)
                             qInfo() << type << result.intents.value(id).orthography;
                         qInfo() << resultToVariantMap(type, result);
                     });
    QObject::connect(recognizer, &Recognizer::error, recognizer, [](Recognizer::Error error) { qInfo() << error; });
    QObject::connect(recognizer, &Recognizer::aborted, recognizer, [] { qInfo() << "aborted"; });

    prompter->playText(QStringLiteral("Whom shall I call?"));
    // The context is the recognizer, not the sender, because the lambda uses the recognizer.
    QObject::connect(prompter, &Prompter::finished, recognizer, [recognizer] { recognizer->start(); });
    QObject::connect(prompter, &Prompter::aborted, prompter, [] { qInfo() << "stopped"; });
    prompter->stop();
    recognizer->abort();
}
