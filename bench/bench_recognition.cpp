// Recognition-result parsing into the result model against the plain way of the same job:
// QJsonDocument::fromJson, then the public result filled by looking each name up in the catalogue.
#include "benchsupport.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "speech/recognizerresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An answer of `intents` intents of `hints` hints each, with the catalogue's own intent, slot and
// enumeration names, as the speech server sends it.
QByteArray answer(int intents, int hints)
{
    QByteArray json = "{\"result\":[";
    int written = 0;
    for (int id = 4097; written < intents; ++id) {
        const DialogSpec::Intent intent = DialogSpec::intentById(id);
        if (intent.name.empty()) {
            id = 4096; // wrap round: the large answer repeats intents
            continue;
        }
        if (intent.slotIds.empty())
            continue;
        if (written++)
            json += ',';
        json += "{\"intent\":\"" + QByteArray::fromStdString(intent.name) + "\",\"tconf\":\""
            + QByteArray::number(7000 - written) + "\",\"intent_ortho\":\"call anna on mobile\","
            + "\"entrylist\":[";
        for (int h = 0; h < hints; ++h) {
            if (h)
                json += ',';
            json += "{\"origin\":\"onboard\",\"slot_conf\":" + QByteArray::number(5000 - h)
                + ",\"amountMoreEntrys\":0";
            int used = 0;
            for (int slotId : intent.slotIds) {
                if (used++ == 4)
                    break;
                const DialogSpec::Slot slot = DialogSpec::slotById(slotId);
                json += ",\"" + QByteArray::fromStdString(slot.name) + "\":\"";
                if (!slot.values.empty())
                    json += QByteArray::fromStdString(slot.values.at(h % slot.values.size()));
                else
                    json += "Hauptstrasse " + QByteArray::number(h);
                json += '"';
            }
            json += '}';
        }
        json += "]}";
    }
    return json + "]}";
}

KovBench::Body ours(const QByteArray& json, int expectedIntents)
{
    return [json, expectedIntents](benchmark::State& state) {
        for (auto _ : state) {
            const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(json);
            if (result.order.size() != expectedIntents)
                state.SkipWithError("intents lost");
            KovBench::keep(result);
        }
        state.SetBytesProcessed(state.iterations() * json.size());
    };
}

// The whole job done the plain way: the same public result (every reading's slot values in their
// own hash, as the result type holds them), filled straight from Qt's JSON document.
RecognizerResult plainParse(const QByteArray& json)
{
    RecognizerResult result;
    const QJsonArray intents = QJsonDocument::fromJson(json).object().value(QLatin1String("result")).toArray();
    for (const QJsonValue& entry : intents) {
        const QJsonObject object = entry.toObject();
        RecognizerIntent intent;
        intent.id = DialogSpec::intentByName(object.value(QLatin1String("intent")).toString().toStdString()).id;
        intent.confidence = object.value(QLatin1String("tconf")).toString().toInt();
        intent.orthography = object.value(QLatin1String("intent_ortho")).toString();
        for (const QJsonValue& hintValue : object.value(QLatin1String("entrylist")).toArray()) {
            const QJsonObject fields = hintValue.toObject();
            RecognizerHint hint;
            for (auto field = fields.begin(); field != fields.end(); ++field) {
                if (field.key() == QLatin1String("origin"))
                    hint.origin = field.value().toString();
                else if (field.key() == QLatin1String("slot_conf"))
                    hint.confidence = quint16(field.value().toInt());
                else if (const int slot = DialogSpec::slotByName(field.key().toStdString()).id)
                    hint.values.insert(slot, field.value().toString());
            }
            intent.hints.append(hint);
        }
        result.order.append(intent.id);
        result.intents.insert(intent.id, intent);
    }
    return result;
}

KovBench::Body baseline(const QByteArray& json, int expectedIntents)
{
    return [json, expectedIntents](benchmark::State& state) {
        for (auto _ : state) {
            const RecognizerResult result = plainParse(json);
            if (result.order.size() != expectedIntents)
                state.SkipWithError("intents lost");
            KovBench::keep(result);
        }
        state.SetBytesProcessed(state.iterations() * json.size());
    };
}

const bool registered = [] {
    // Both sides parse memory in the benchmark's thread and wait for nothing (the page faults of
    // the result's memory count in its processor time), so the thread's processor time judges
    // the rows; the realistic answer is a job of a tenth of a millisecond and runs as a short pair.
    const QByteArray realistic = answer(10, 5);
    KovBench::registerShortPair("recognition_10x5", 1.5, ours(realistic, 10), baseline(realistic, 10), 20, 0.1);
    KovBench::judgeByProcessorTime("recognition_10x5");
    const QByteArray large = answer(200, 50);
    KovBench::registerPair("recognition_200x50", 1.5, ours(large, 200), baseline(large, 200));
    KovBench::judgeByProcessorTime("recognition_200x50");
    return true;
}();

} // namespace
