#pragma once

// A recognizer against the simulated speech server: brings the service up through the recognizer
// (as a host does, with the prompter's language set beside it) and records what the host sees.

#include "nluservicefixture.h"
#include "nlutestsupport.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/private/recognizernlu_p.h"
#include "speech/recognizer.h"

#include <QList>
#include <QSignalSpy>
#include <QStringList>

#include <array>
#include <memory>

namespace RecognizerFixture {

using namespace NluServiceFixture;

// The dialog-catalogue id of an intent group, by name; 0 when there is none.
inline quint16 groupId(const char* name)
{
    for (const auto& entry : DialogSpec::intentGroupNames()) {
        if (entry.second == name)
            return quint16(entry.first);
    }
    return 0;
}

// The three requests a start can send, with the rule that chooses each and the kind of the
// recognizer's own abort of it.
struct Activity
{
    const char* name;
    const char* rule;
    NuanceSim::Fb request;
    int abortKind;
};

inline const std::array<Activity, 3>& activities()
{
    static const std::array<Activity, 3> list{{
        {"recognition", "INTENTGROUP_TOPLEVEL", NuanceSim::Fb::Recog, 10},
        {"dictation", "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING", NuanceSim::Fb::DictationRecog, 3},
        {"recording", "INTENTGROUP_NAVIGATION_POI_ONLINE", NuanceSim::Fb::RecordAudio, 11},
    }};
    return list;
}

inline RecognizerNluPrivate* backEnd(Recognizer* recognizer)
{
    return static_cast<RecognizerNluPrivate*>(RecognizerPrivate::get(recognizer));
}

// What the host sees, in order: state changes and the finished/aborted/error signals.
class HostView
{
public:
    explicit HostView(Recognizer* recognizer)
    {
        QObject::connect(recognizer, &Recognizer::stateChanged, [this](Recognizer::State state) {
            events.append(QString::fromLatin1(QMetaEnum::fromType<Recognizer::State>().valueToKey(state)));
        });
        QObject::connect(recognizer, &Recognizer::finished,
                         [this](RecognizerResult::ResultType type, const RecognizerResult& result) {
                             events.append(QStringLiteral("finished %1").arg(int(type)));
                             results.append(result);
                             types.append(type);
                         });
        QObject::connect(recognizer, &Recognizer::aborted, [this] { events.append(QStringLiteral("aborted")); });
        QObject::connect(recognizer, &Recognizer::error, [this](Recognizer::Error error) {
            events.append(QStringLiteral("error ")
                          + QString::fromLatin1(QMetaEnum::fromType<Recognizer::Error>().valueToKey(error)));
        });
    }

    void clear()
    {
        events.clear();
        results.clear();
        types.clear();
    }

    QStringList events;
    QList<RecognizerResult> results;
    QList<RecognizerResult::ResultType> types;
};

// Waits until the connected service is Available and the recognizer Idle.
inline bool waitUntilIdle(Recognizer* recognizer, Language language = Language_de_DE)
{
    NluServiceManager* s = service();
    if (!QTest::qWaitFor([&] { return s->state() == NluServiceManager::Preparing || s->state() == NluServiceManager::Available; }))
        return false;
    // No static vocabularies are installed here: an empty load makes the service Available.
    if (s->state() != NluServiceManager::Available) {
        s->setStaticVocabularies(NluStaticVocabularies());
        s->updateStaticVocabularies();
    }
    return QTest::qWaitFor([&] {
        return s->state() == NluServiceManager::Available && s->activityFlags() == 0
            && recognizer->state() == Recognizer::Idle && recognizer->language() == language;
    });
}

// Sets the recognizer's language and the prompter's (as the prompter back end would) and waits
// until the recognizer is Idle with the service Available.
inline bool bringUpRecognizer(Recognizer* recognizer, Language language = Language_de_DE)
{
    recognizer->setLanguage(language);
    bool skipped = false;
    service()->setPrompterLanguage(Language_en_US, skipped);
    service()->connectToServer();
    return waitUntilIdle(recognizer, language);
}

} // namespace RecognizerFixture
