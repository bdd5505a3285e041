// Host code that calls the public API as hosts call it: each call has to compile against the
// installed headers as it stands and keep its meaning (a braced list of ids stays a list of ids, a
// reference stays a reference).
#include <core/parsers/ecofile.h>
#include <speech/recognizer.h>

#include <QObject>

#include <type_traits>
#include <utility>

static_assert(std::is_same<decltype(std::declval<const EcoFile::Row&>().values()), const QMap<QString, QString>&>::value,
              "EcoFile::Row::values() returns a reference: hosts walk it from begin() to end() of two calls");

// Never called: compiling it is the check.
void hostCalls(Recognizer& recognizer, const EcoFile& table)
{
    recognizer.setRules({12289});
    recognizer.setRules({12289, 12290});
    recognizer.setRules({});
    recognizer.setRules(QList<quint16>{12289});
    recognizer.setRules(QList<Recognizer::RuleWithWeight>{{12289, 1}});
    recognizer.setRules(QVariantList{QStringLiteral("INTENTGROUP_PHONE")});
    recognizer.start();
    recognizer.start(QStringLiteral("/tmp/utterance.wav"));
    QObject::connect(&recognizer, &Recognizer::finished, &recognizer,
                     [](RecognizerResult::ResultType, const RecognizerResult& result) { Q_UNUSED(result) });
    QObject::connect(&recognizer, &Recognizer::error, &recognizer, [](Recognizer::Error) {});
    for (const EcoFile::Row& row : table.rows()) {
        for (auto it = row.values().begin(); it != row.values().end(); ++it)
            Q_UNUSED(it.value());
    }
}

int main()
{
    // The map is walked whole, from one call's begin() to another call's end().
    EcoFile table;
    EcoFile::Row row;
    row[QStringLiteral("a")] = QStringLiteral("1");
    int fields = 0;
    for (auto it = row.values().begin(); it != row.values().end(); ++it)
        ++fields;
    return fields == 1 && table.rows().isEmpty() ? 0 : 1;
}
