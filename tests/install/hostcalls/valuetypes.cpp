// The containers the public value types hold, as a host uses them. Each member is the container
// type its reference names, so every call of that container's API works on it; the calls below
// are those hosts make, the reading's slot values with every member of the hash's API.
#include "hostcalls.h"

#include <core/locationdescriptor.h>
#include <core/navigationcontext.h>
#include <core/radiostation.h>
#include <speech/recognizer.h>
#include <speech/recognizerresult.h>

#include <QDataStream>
#include <QDebug>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// True for exactly the same type. A class derived from the container, a reference to it or a const
// version of it gives false, even where it would convert.
template <typename Member, typename Named>
constexpr bool isNamed = std::is_same<Member, Named>::value;

// decltype on a member needs no object, so these checks cost nothing at run time: a member whose
// type changes stops the build, and the text names the member.
static_assert(isNamed<decltype(RecognizerHint::values), QHash<int, QString>>, "RecognizerHint::values");
static_assert(isNamed<decltype(RecognizerIntent::hints), QList<RecognizerHint>>, "RecognizerIntent::hints");
static_assert(isNamed<decltype(RecognizerResult::intents), QHash<int, RecognizerIntent>>, "RecognizerResult::intents");
static_assert(isNamed<decltype(RecognizerResult::order), QList<int>>, "RecognizerResult::order");
static_assert(isNamed<decltype(Recognizer::DynamicRule::texts), QStringList>, "Recognizer::DynamicRule::texts");
static_assert(isNamed<decltype(Recognizer::DynamicSlot::rules), QList<Recognizer::DynamicRule>>,
              "Recognizer::DynamicSlot::rules");
static_assert(isNamed<decltype(SatelliteRadioChannel::categoryIds), QList<quint16>>, "SatelliteRadioChannel::categoryIds");
static_assert(isNamed<decltype(ExtendedSatelliteRadioChannel::categoryNames), QStringList>,
              "ExtendedSatelliteRadioChannel::categoryNames");
// QVector is a template of its own in Qt 5 and an alias of QList in Qt 6. Naming it here keeps the
// check right under both.
static_assert(isNamed<decltype(RadioStation::genres), QVector<RadioStation::Genre>>, "RadioStation::genres");
static_assert(isNamed<decltype(NavigationContext::descriptors), QList<LocationDescriptor>>, "NavigationContext::descriptors");
static_assert(isNamed<decltype(LocationInputResult::descriptors), QList<LocationDescriptor>>,
              "LocationInputResult::descriptors");
static_assert(isNamed<decltype(LocationInputSummaryItem::values), QList<qint32>>, "LocationInputSummaryItem::values");
static_assert(isNamed<decltype(LocationInputSummaryItem::descriptors), QList<LocationDescriptor>>,
              "LocationInputSummaryItem::descriptors");
static_assert(isNamed<decltype(LocationDescriptor::PoiLocationData::descriptors), QList<LocationDescriptor>>,
              "LocationDescriptor::PoiLocationData::descriptors");
static_assert(isNamed<decltype(LocationDescriptor::stringList), QStringList>, "LocationDescriptor::stringList");

// A host's helper that takes the hash by reference, as code written against it does.
int countEmpty(QHash<int, QString>& values)
{
    // The parameter is a non-const reference, so neither a temporary nor a type that merely
    // converts to QHash can be passed.
    int empty = 0;
    for (QHash<int, QString>::iterator it = values.begin(); it != values.end(); ++it)
        empty += it.value().isEmpty() ? 1 : 0;
    return empty;
}

// Every call of QHash's API a host may make on a reading's slot values.
void slotValueCalls(RecognizerHint& hint)
{
    // Both references name the same hash, so a write through values shows in constValues. The
    // const one picks the const overloads, which don't detach shared data.
    QHash<int, QString>& values = hint.values;
    const QHash<int, QString>& constValues = hint.values;
    QHash<int, QString> copy = hint.values;
    hint.values = copy;
    hint.values = QHash<int, QString>{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}};
    // A bare braced list has to work as an assignment too. It replaces the whole content, so from
    // here the hash holds the single entry 3, "c".
    hint.values = {{3, QStringLiteral("c")}};
    // Moved out and back again, so copy ends with the content it started with.
    QHash<int, QString> moved = std::move(copy);
    copy = std::move(moved);

    QHash<int, QString>::key_type key = 1;
    QHash<int, QString>::mapped_type text = QStringLiteral("a");
    // With the single key 3 in the hash, size() and count() give 1 each and count(key) gives 0 for
    // key 1; the capacity is added on top.
    QHash<int, QString>::size_type size = values.size() + values.count() + values.count(key) + values.capacity();
    QHash<int, QString>::difference_type distance = std::distance(values.cbegin(), values.cend());
    qInfo() << size << distance << values.isEmpty() << values.empty() << countEmpty(values);

    values.insert(key, text);
    // Merges the other hash into this one; for a key present in both, the value from copy wins.
    values.insert(copy);
    values[4] = QStringLiteral("d");
    // The const operator[] reads without inserting, unlike the non-const one above. value() with a
    // second argument returns that fallback for an absent key, and doesn't insert it either.
    qInfo() << constValues[4] << values.value(4) << values.value(5, QStringLiteral("none")) << values.contains(4);
    // key() searches by value, which walks the hash. Without a fallback, a miss returns 0, which
    // can't be told from a real key 0; the second form returns -1 instead.
    qInfo() << values.key(text) << values.key(text, -1) << values.keys() << values.values();
    // take() removes the entry and returns its value, so key 4 is gone after this line.
    qInfo() << values.take(4) << values.remove(5);

    for (QHash<int, QString>::const_iterator it = values.constBegin(); it != values.constEnd(); ++it)
        qInfo() << it.key() << it.value() << *it;
    for (QHash<int, QString>::ConstIterator it = values.cbegin(); it != values.cend(); ++it)
        qInfo() << it.key() << it->size();
    // erase() returns the iterator after the removed entry, so the loop steps forward itself just
    // when nothing was erased. Incrementing in both cases would skip entries.
    for (QHash<int, QString>::Iterator it = values.begin(); it != values.end();) {
        if (it.value().isEmpty())
            it = values.erase(it);
        else
            ++it;
    }
    const QHash<int, QString>::const_iterator nine = values.constFind(9);
    // The end iterator must not be erased, so a missing key 9 has to be sorted out first.
    if (nine != values.constEnd())
        values.erase(nine);
    // The non-const find() comes first because it may detach, which would leave a const iterator
    // taken earlier on the old data.
    QHash<int, QString>::iterator found = values.find(1);
    QHash<int, QString>::const_iterator constFound = constValues.find(1);
    // When key 2 is absent, constFind(2) is the end iterator, so the comparison also shows that
    // key 1 was found. If copy was empty, "a" becomes "a!".
    if (found != values.end() && constFound != constValues.constFind(2))
        found.value() += QLatin1Char('!');
    for (QHash<int, QString>::key_iterator it = values.keyBegin(); it != values.keyEnd(); ++it)
        qInfo() << *it;
    for (QHash<int, QString>::const_key_value_iterator it = values.constKeyValueBegin(); it != values.constKeyValueEnd();
         ++it)
        qInfo() << (*it).first << (*it).second;
    // Dereferencing yields a temporary pair, but its second member is a reference into the hash,
    // so the change is stored: "a!" becomes "a!.".
    for (QHash<int, QString>::key_value_iterator it = values.keyValueBegin(); it != values.keyValueEnd(); ++it)
        (*it).second += QLatin1Char('.');
    for (auto it = constValues.keyValueBegin(); it != constValues.keyValueEnd(); ++it)
        qInfo() << (*it).first;
    // The non-const reference lets the loop write the trimmed text back in place; the keys aren't
    // reachable this way.
    for (QString& value : values)
        value = value.trimmed();
    for (const QString& value : constValues)
        qInfo() << value;
    // Key iterators work with the standard algorithms. If copy was empty, keys 1 and 3 are left
    // and the count is 1.
    qInfo() << std::count_if(values.keyBegin(), values.keyEnd(), [](int id) { return id > 2; });

    // This iterator keeps its own implicitly shared copy of the hash, so later changes to values
    // don't disturb it.
    QHashIterator<int, QString> reader(values);
    while (reader.hasNext())
        qInfo() << reader.next().key();
    QMutableHashIterator<int, QString> writer(values);
    while (writer.hasNext()) {
        // next() jumps over an entry and returns it; remove() then deletes the entry just jumped
        // over, so the walk can go on.
        if (writer.next().value().isEmpty())
            writer.remove();
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    values.emplace(6, QStringLiteral("f"));
    // removeIf() returns the number of removed entries, here 1, which undoes the emplace() above.
    qInfo() << values.removeIf([](const QHash<int, QString>::iterator& it) { return it.key() == 6; });
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0)
    for (auto [id, value] : values.asKeyValueRange())
        qInfo() << id << value;
#endif

    values.reserve(8);
    values.squeeze();
    // After detach() the hash owns its data alone, so isDetached() is true and isSharedWith(copy)
    // is false, however equal the contents may be.
    values.detach();
    qInfo() << values.isDetached() << values.isSharedWith(copy) << (values == copy) << (values != copy);
    values.swap(copy);
    // The second swap undoes the first, so both hashes end up as they were.
    std::swap(values, copy);
    qInfo() << values << qHash(1);

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << values;
    // The reader takes the bytes as they are at this moment, so it is created after the hash has
    // been written.
    QDataStream in(bytes);
    in >> values;

    // The variant holds a copy of its own, which the clear() below doesn't touch.
    const QVariant variant = QVariant::fromValue(hint.values);
    qInfo() << variant.value<QHash<int, QString>>().size();
    values.clear();
}

// The calls hosts make of the other values' lists and hashes.
template <typename T>
void listCalls(QList<T>& list, const T& item)
{
    // The item must not be an element of the list itself, as the list is changed and cleared while
    // item is still in use. Five insertions and one removal leave at least four elements, enough
    // for at(0) and move(0, 1). Called with "Berlin" in the list, it holds five here.
    list.append(item);
    list << item;
    list.prepend(item);
    list.insert(0, item);
    list.push_back(item);
    list.removeAt(0);
    list.replace(0, item);
    list.move(0, 1);
    // value(9) lies past the end and returns a default-constructed element, where at(9) would
    // assert or fail.
    qInfo() << list.size() << list.count() << list.isEmpty() << list.at(0).isEmpty() << list.first().isEmpty()
            << list.last().isEmpty() << list.mid(1).size() << list.value(9).isEmpty();
    for (typename QList<T>::const_iterator it = list.constBegin(); it != list.constEnd(); ++it)
        qInfo() << it->isEmpty();
    for (T& each : list)
        each = item;
    list.erase(list.begin());
    list.takeFirst();
    list.clear();
}

void valueContainerCalls(RecognizerResult& result, const RecognizerIntent& intent)
{
    QHash<int, RecognizerIntent>& intents = result.intents;
    intents.insert(intent.id, intent);
    for (auto it = intents.constKeyValueBegin(); it != intents.constKeyValueEnd(); ++it)
        qInfo() << (*it).first << (*it).second.orthography;
    // as_const keeps the range loop from detaching the hash, which a loop over a non-const
    // container may do.
    for (const RecognizerIntent& each : std::as_const(intents))
        qInfo() << each.hints.size();
    // The intent was inserted above, so operator[] finds it instead of creating one. The reference
    // points into the hash and holds as long as intents isn't changed.
    QList<RecognizerHint>& hints = intents[intent.id].hints;
    qInfo() << hints.indexOf(RecognizerHint()) << hints.contains(RecognizerHint());
    QList<int>& order = result.order;
    order.append(intent.id);
    std::sort(order.begin(), order.end());
    qInfo() << order.indexOf(intent.id) << order.contains(intent.id) << order.count(intent.id);

    Recognizer::DynamicSlot slot;
    Recognizer::DynamicRule rule;
    rule.texts << QStringLiteral("Berlin");
    QStringList& texts = rule.texts;
    qInfo() << texts.join(QLatin1Char(' ')) << texts.indexOf(QStringLiteral("Berlin"));
    // listCalls() clears its list, so the rule appended to the slot below has no texts left.
    listCalls(texts, QStringLiteral("Hamburg"));
    slot.rules.append(rule);
    QList<Recognizer::DynamicRule>& rules = slot.rules;
    qInfo() << rules.size();

    SatelliteRadioChannel channel;
    QList<quint16>& categories = channel.categoryIds;
    categories << 1 << 2;
    qInfo() << categories.contains(1) << categories.indexOf(2);
    ExtendedSatelliteRadioChannel extended;
    extended.categoryNames.sort();
    RadioStation station;
    QVector<RadioStation::Genre>& genres = station.genres;
    genres.append(RadioStation::Genre_Talk);
    qInfo() << genres.contains(RadioStation::Genre_Talk);

    NavigationContext context;
    QList<LocationDescriptor>& descriptors = context.descriptors;
    descriptors.append(LocationDescriptor());
    LocationInputSummaryItem item;
    QList<qint32>& numbers = item.values;
    numbers << 7;
    qInfo() << descriptors.size() << numbers.value(0) << item.descriptors.size();
}

} // namespace

void valueTypeCalls()
{
    RecognizerHint hint;
    // slotValueCalls() ends with clear(), so the hint appended to the intent below carries no
    // values.
    slotValueCalls(hint);
    RecognizerResult result;
    RecognizerIntent intent;
    intent.hints.append(hint);
    valueContainerCalls(result, intent);
}
