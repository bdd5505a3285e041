// Orthography files of the navigation proxy, read and applied to hints: any ECO text must be
// read without harm, and the rewritten slots must hold exactly what the rows say.
#include "fuzzsupport.h"

#include "context/strategies/navigationstrategy.h"
#include "context/strategies/private/navigationstrategy_vyq_p.h"

#include "services/systemsettings.h"

#include <memory>

namespace {

NavigationStrategyVyqPrivate* backEnd()
{
    static std::unique_ptr<NavigationStrategy> strategy;
    if (!strategy) {
        SystemSettings::setNavigationVariant(1);
        strategy.reset(new NavigationStrategy);
    }
    return dynamic_cast<NavigationStrategyVyqPrivate*>(NavigationStrategyAbstractPrivate::get(strategy.get()));
}

QString firstWord(const QString& text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString path = KovFuzz::scratchPath(QStringLiteral("orthography.eco"));
    KovFuzz::writeFile(path, data, size);

    NavigationStrategyVyqPrivate* d = backEnd();
    KOV_FUZZ_CHECK(d);
    QMap<QString, EcoFile::Row> rows;
    if (!NavigationStrategyVyqPrivate::parseOrthographyFile(path, rows)) {
        KOV_FUZZ_CHECK(rows.isEmpty());
        return 0;
    }

    // One hint per row id (city, then street, alternately) and one with an id no row has.
    RecognizerIntent intent;
    intent.id = 4104;
    int n = 0;
    for (auto it = rows.constBegin(); it != rows.constEnd() && n < 64; ++it, ++n) {
        RecognizerHint hint;
        hint.confidence = quint16(n);
        hint.values.insert(n % 2 ? 8319 : 8314, it.key());
        hint.values.insert(8213, QString::number(n));
        intent.hints.append(hint);
    }
    RecognizerHint unknown;
    unknown.values.insert(8317, QStringLiteral("\x01no such id"));
    intent.hints.append(unknown);

    d->setOrthographiesFromResult(8314, 8207, intent, rows);
    const RecognizerIntent before = intent;
    d->modifyValues(intent.hints, rows);
    KOV_FUZZ_CHECK(intent.hints.size() == before.hints.size());
    for (int i = 0; i < intent.hints.size(); ++i) {
        const QHash<int, QString>& values = intent.hints.at(i).values;
        for (auto it = before.hints.at(i).values.constBegin(); it != before.hints.at(i).values.constEnd(); ++it) {
            if (!d->idSlots.contains(quint16(it.key())))
                continue;
            const EcoFile::Row row = rows.value(it.value());
            KOV_FUZZ_CHECK(values.value(d->slotIdToSlotName(quint16(it.key()))) == row["Entry_Ortho"]);
            KOV_FUZZ_CHECK(values.value(d->slotIdToSlotPhonetic(quint16(it.key()))) == firstWord(row["Entry_Pho"]));
            KOV_FUZZ_CHECK(values.value(it.key()) == it.value());
        }
    }

    QList<NavigationProxy::RecognizedSpeechEntry> entries;
    d->prepareRecognizedSpeechEntries(intent, rows, entries);
    // Every hint but the unknown one has a house number, so every one of them reports.
    KOV_FUZZ_CHECK(entries.size() == intent.hints.size() - 1);
    for (const NavigationProxy::RecognizedSpeechEntry& entry : entries) {
        KOV_FUZZ_CHECK(entry.fields.size() == 2);
        KOV_FUZZ_CHECK(std::is_sorted(entry.fields.cbegin(), entry.fields.cend()));
        for (const NavigationProxy::InputField& field : entry.fields) {
            if (field.type == NavigationProxy::InputFieldHousenumber)
                KOV_FUZZ_CHECK(field.phonetic.isEmpty());
        }
    }
    return 0;
}
