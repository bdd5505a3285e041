#pragma once

#include "speech/kovspeech_export.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <initializer_list>
#include <utility>

/// \file
/// The result model of a recognition: results, intents, readings (hints), and their debug printers.
/// \ingroup kov_speech

/// The slot values of one reading: texts keyed by dialog-catalogue slot id, with the calls of a
/// QHash<int, QString> (value(), insert(), contains(), take(), remove(), operator[](), keys(),
/// iterators with key() and value(), ...). Held as a short vector sorted by slot id: a reading has a
/// few slots, and a hash per reading cost a large answer megabytes of memory that each parse took
/// anew. Iteration and keys() run in ascending slot id (a hash's order was unspecified). Converts
/// to and from QHash<int, QString>, and compares equal to a hash of the same pairs.
/// A value: copied freely (implicitly shared), owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
class RecognizerSlotValues
{
public:
    /// One slot id and its value.
    struct Entry
    {
        int key;       ///< The dialog-catalogue slot id.
        QString value; ///< The slot's value.
    };

    /// Walks the values in ascending slot id, read-only.
    class const_iterator
    {
    public:
        /// The entry it stands at.
        explicit const_iterator(const Entry* entry = nullptr) : m_entry(entry) {}
        /// The slot id.
        int key() const { return m_entry->key; }
        /// The value.
        const QString& value() const { return m_entry->value; }
        /// The value.
        const QString& operator*() const { return m_entry->value; }
        /// The value.
        const QString* operator->() const { return &m_entry->value; }
        /// The next entry.
        const_iterator& operator++() { ++m_entry; return *this; }
        /// The next entry; the old position is returned.
        const_iterator operator++(int) { const_iterator old = *this; ++m_entry; return old; }
        /// The previous entry.
        const_iterator& operator--() { --m_entry; return *this; }
        /// At the same entry.
        bool operator==(const const_iterator& other) const { return m_entry == other.m_entry; }
        /// At another entry.
        bool operator!=(const const_iterator& other) const { return m_entry != other.m_entry; }

    private:
        const Entry* m_entry;
    };

    /// Walks the values in ascending slot id; the values may be changed through it.
    class iterator
    {
    public:
        /// The entry it stands at.
        explicit iterator(Entry* entry = nullptr) : m_entry(entry) {}
        /// The slot id.
        int key() const { return m_entry->key; }
        /// The value.
        QString& value() const { return m_entry->value; }
        /// The value.
        QString& operator*() const { return m_entry->value; }
        /// The value.
        QString* operator->() const { return &m_entry->value; }
        /// The next entry.
        iterator& operator++() { ++m_entry; return *this; }
        /// The next entry; the old position is returned.
        iterator operator++(int) { iterator old = *this; ++m_entry; return old; }
        /// The previous entry.
        iterator& operator--() { --m_entry; return *this; }
        /// At the same entry.
        bool operator==(const iterator& other) const { return m_entry == other.m_entry; }
        /// At another entry.
        bool operator!=(const iterator& other) const { return m_entry != other.m_entry; }
        /// The same position, read-only.
        operator const_iterator() const { return const_iterator(m_entry); }

    private:
        Entry* m_entry;
    };

    /// No values.
    RecognizerSlotValues() = default;
    /// The pairs given; a later pair of a slot id replaces an earlier one.
    RecognizerSlotValues(std::initializer_list<std::pair<int, QString>> pairs)
    {
        m_entries.reserve(int(pairs.size()));
        for (const auto& pair : pairs)
            insert(pair.first, pair.second);
    }
    /// The pairs of the hash.
    RecognizerSlotValues(const QHash<int, QString>& hash) // NOLINT: a hash's pairs are values alike
    {
        m_entries.reserve(hash.size());
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            insert(it.key(), it.value());
    }
    /// The pairs as a hash.
    operator QHash<int, QString>() const
    {
        QHash<int, QString> hash;
        hash.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            hash.insert(entry.key, entry.value);
        return hash;
    }

    /// The number of values.
    int size() const { return int(m_entries.size()); }
    /// The number of values.
    int count() const { return size(); }
    /// True without values.
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// True without values.
    bool empty() const { return m_entries.isEmpty(); }
    /// Makes room for `size` values.
    void reserve(int size) { m_entries.reserve(size); }
    /// Removes every value.
    void clear() { m_entries.clear(); }

    /// True when the slot has a value.
    bool contains(int key) const { return constFind(key) != constEnd(); }
    /// The slot's value; `fallback` when it has none.
    QString value(int key, const QString& fallback = QString()) const
    {
        const const_iterator it = constFind(key);
        return it != constEnd() ? it.value() : fallback;
    }
    /// Sets the slot's value; an earlier value of the slot is replaced.
    iterator insert(int key, const QString& value)
    {
        const int at = lowerBound(key);
        if (at < m_entries.size() && m_entries.at(at).key == key)
            m_entries[at].value = value;
        else
            m_entries.insert(at, Entry{key, value});
        return iterator(m_entries.data() + at);
    }
    /// The slot's value, created empty when it has none.
    QString& operator[](int key)
    {
        const int at = lowerBound(key);
        if (at == m_entries.size() || m_entries.at(at).key != key)
            m_entries.insert(at, Entry{key, QString()});
        return m_entries[at].value;
    }
    /// The slot's value, or an empty text.
    QString operator[](int key) const { return value(key); }
    /// Removes the slot's value; 1 when it had one, else 0.
    int remove(int key)
    {
        const int at = lowerBound(key);
        if (at == m_entries.size() || m_entries.at(at).key != key)
            return 0;
        m_entries.remove(at);
        return 1;
    }
    /// Removes the slot's value and returns it (an empty text when it had none).
    QString take(int key)
    {
        const int at = lowerBound(key);
        if (at == m_entries.size() || m_entries.at(at).key != key)
            return QString();
        QString taken = std::move(m_entries[at].value);
        m_entries.remove(at);
        return taken;
    }
    /// The slot ids, ascending.
    QList<int> keys() const
    {
        QList<int> list;
        list.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            list.append(entry.key);
        return list;
    }
    /// The values, in ascending slot id.
    QList<QString> values() const
    {
        QList<QString> list;
        list.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            list.append(entry.value);
        return list;
    }

    /// The slot's entry, or constEnd().
    const_iterator constFind(int key) const
    {
        const int at = lowerBound(key);
        return at < m_entries.size() && m_entries.at(at).key == key ? const_iterator(m_entries.constData() + at)
                                                                   : constEnd();
    }
    /// The slot's entry, or constEnd().
    const_iterator find(int key) const { return constFind(key); }
    /// The slot's entry, or end().
    iterator find(int key)
    {
        const int at = lowerBound(key);
        return at < m_entries.size() && m_entries.at(at).key == key ? iterator(m_entries.data() + at) : end();
    }
    /// The first value.
    const_iterator constBegin() const { return const_iterator(m_entries.constData()); }
    /// Past the last value.
    const_iterator constEnd() const { return const_iterator(m_entries.constData() + m_entries.size()); }
    /// The first value.
    const_iterator begin() const { return constBegin(); }
    /// Past the last value.
    const_iterator end() const { return constEnd(); }
    /// The first value.
    const_iterator cbegin() const { return constBegin(); }
    /// Past the last value.
    const_iterator cend() const { return constEnd(); }
    /// The first value, changeable.
    iterator begin() { return iterator(m_entries.data()); }
    /// Past the last value.
    iterator end() { return iterator(m_entries.data() + m_entries.size()); }

    /// The same pairs.
    bool operator==(const RecognizerSlotValues& other) const
    {
        if (m_entries.size() != other.m_entries.size())
            return false;
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).key != other.m_entries.at(i).key || m_entries.at(i).value != other.m_entries.at(i).value)
                return false;
        }
        return true;
    }
    /// Not the same pairs.
    bool operator!=(const RecognizerSlotValues& other) const { return !(*this == other); }
    /// The same pairs as the hash.
    friend bool operator==(const RecognizerSlotValues& values, const QHash<int, QString>& hash)
    {
        if (values.size() != hash.size())
            return false;
        for (const Entry& entry : values.m_entries) {
            const auto it = hash.constFind(entry.key);
            if (it == hash.constEnd() || it.value() != entry.value)
                return false;
        }
        return true;
    }
    /// The same pairs as the hash.
    friend bool operator==(const QHash<int, QString>& hash, const RecognizerSlotValues& values)
    {
        return values == hash;
    }
    /// Not the same pairs as the hash.
    friend bool operator!=(const RecognizerSlotValues& values, const QHash<int, QString>& hash)
    {
        return !(values == hash);
    }
    /// Not the same pairs as the hash.
    friend bool operator!=(const QHash<int, QString>& hash, const RecognizerSlotValues& values)
    {
        return !(values == hash);
    }

private:
    // The position of the first entry whose slot id is not below `key`.
    int lowerBound(int key) const
    {
        int low = 0;
        int high = int(m_entries.size());
        while (low < high) {
            const int middle = (low + high) / 2;
            if (m_entries.at(middle).key < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    QVector<Entry> m_entries;
};

/// Writes the pairs in ascending slot id, as "RecognizerSlotValues((id, text)...)".
inline QDebug operator<<(QDebug debug, const RecognizerSlotValues& values)
{
    // Written pair by pair: a hash would reach this operator again through the hash's
    // conversion wherever Qt's own operator for it is not chosen.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "RecognizerSlotValues(";
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        debug << '(' << it.key() << ", " << it.value() << ')';
    return debug << ')';
}

/// One reading of an intent's slots: slot values keyed by dialog-catalogue slot id. Enumeration
/// slots hold the decimal position of the member in its enumeration.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
class RecognizerHint
{
public:
    /// True when confidence, origin and every slot value agree (the order of the values does not
    /// matter).
    bool operator==(const RecognizerHint& other) const
    {
        return confidence == other.confidence && origin == other.origin && values == other.values;
    }
    /// The negation of operator==().
    bool operator!=(const RecognizerHint& other) const { return !(*this == other); }

    QString origin; ///< Where the reading comes from, e.g. "onboard" or "offboard"; empty when the server named none.
    quint16 confidence = 0; ///< The server's confidence in the reading (its "slot_conf"); 0 when none was given.
    RecognizerSlotValues values; ///< Slot values as text, keyed by dialog-catalogue slot id.
};

/// One recognised intent, identified by its dialog-catalogue id, with its alternative readings
/// in the server's order.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
class RecognizerIntent
{
public:
    int id = 0; ///< The dialog-catalogue intent id.
    int confidence = 0; ///< The server's confidence in the intent (its "tconf"); 0 when missing or not a number.
    QString orthography; ///< The recognised words, as the server wrote them.
    QList<RecognizerHint> hints; ///< The alternative readings, best first.
};

/// All intents of one recognition. `order` keeps the server's ranking and may name an id twice;
/// `intents` then holds the intent appended last under that id.
/// A value: copied freely, owned by whoever holds it, usable from any thread. QML reads it as a
/// value with the property `intents` (as in resultToVariantMap()), for instance as the argument
/// of a handler of Recognizer::finished().
/// \ingroup kov_speech
class KOVSPEECH_EXPORT RecognizerResult
{
    Q_GADGET
    /// The intents in the server's ranking, each a map as resultToVariantMap() gives it: what QML
    /// reads as `result.intents`.
    Q_PROPERTY(QVariantList intents READ intentList)

public:
    /// The kind of outcome Recognizer::finished() reports.
    enum ResultType {
        Recognized = 1, ///< The intents that were recognised (possibly none), or a finished audio recording.
        TimedOut = 2, ///< Nothing was said in time; the result is empty.
        NotRecognized = 3 ///< Rejected, aborted or failed, or a failed audio recording; empty.
    };

    /// Stores the intent under its id (replacing one stored before) and appends the id to `order`.
    RecognizerResult& append(const RecognizerIntent& intent);
    /// The intents in the server's ranking as maps (the property `intents`).
    QVariantList intentList() const;

    /// The intent whose id stands at position i of `order` (0 <= i < order.size(), which callers
    /// keep by walking the positions of `order`); a missing entry is created empty.
    RecognizerIntent& at(int i) { return intents[order.at(i)]; }

    QHash<int, RecognizerIntent> intents; ///< The intents by id.
    QList<int> order; ///< The intent ids in the server's ranking, best first.
};

/// The result as QML and scripts read it: a map with "type" (the ResultType number) and "intents",
/// a list in the server's ranking of maps with "id", "name" (the catalogue's), "confidence",
/// "orthography" and "readings"; each reading a map with "confidence", "origin" and "slots", a map
/// from slot name to value (an enumeration slot's value as its member name).
KOVSPEECH_EXPORT QVariantMap resultToVariantMap(RecognizerResult::ResultType type, const RecognizerResult& result);

/// Writes the hint on indented lines: origin, confidence and each slot by its catalogue name,
/// an enumeration value as its member name.
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerHint& hint);
/// Writes the intent on indented lines: orthography, catalogue name, confidence and its hints.
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerIntent& intent);
/// Writes "RecognizerResult {", the intents in `order`, and "}".
KOVSPEECH_EXPORT QDebug& operator<<(QDebug& debug, const RecognizerResult& result);
/// Temporaries (qDebug() << hint) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerHint& hint) { return debug << hint; }
/// Temporaries (qDebug() << intent) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerIntent& intent) { return debug << intent; }
/// Temporaries (qDebug() << result) bind here.
inline QDebug operator<<(QDebug&& debug, const RecognizerResult& result) { return debug << result; }

Q_DECLARE_METATYPE(RecognizerHint)
Q_DECLARE_METATYPE(RecognizerIntent)
Q_DECLARE_METATYPE(RecognizerResult)
Q_DECLARE_METATYPE(RecognizerResult::ResultType)
