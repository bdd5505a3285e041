// Core value types, languages, prompt data and ECO tables, as a host uses them.
#include "hostcalls.h"

#include <core/call.h>
#include <core/language.h>
#include <core/navigationcontext.h>
#include <core/parsers/ecofile.h>
#include <core/promptdata.h>
#include <core/radiostation.h>

#include <QDebug>

#include <algorithm>

void coreCalls()
{
    // A round trip: the ISO code becomes a language id, and the id is turned back into text.
    const Language language = convertIsoToLanguageId("en_US");
    const QByteArray code = convertLanguageIdToIso(language);
    qInfo() << code << (language == Language_en_US);

    const PromptData prompt(QStringLiteral("Whom shall I call?"), TextPrompt);
    const PromptData parsed = PromptData::parse(QStringLiteral("Say a name."), PromptContext_Default);
    qInfo() << (prompt == parsed) << prompt;

    Call call;
    call.phoneNumber = QStringLiteral("+49 170 1111111");
    call.contactId = 1;
    call.dateTime = QDateTime::currentDateTimeUtc();
    QList<Call> calls{call};
    // Sorting a list of calls needs operator< for Call. With one element the order can't change,
    // so first() still equals call in the line below.
    std::sort(calls.begin(), calls.end());
    qInfo() << (calls.first() == call) << call;

    NavigationContext context;
    context.language = Language_de_DE;
    NavigationRequest request;
    request.context = context;
    qInfo() << (request.context == context);

    WaveBand station;
    station.name = QStringLiteral("Radio One");
    qInfo() << (station == WaveBand());

    EcoFile table;
    if (table.parse(QStringLiteral("/dev/null"))) {
        // The rows are read inside the if, so a table that failed to parse isn't touched.
        for (const EcoFile::Row& row : table.rows()) {
            qInfo() << row.entryId() << row[QStringLiteral("name")];
            // values() is called afresh for both ends of the loop, so this relies on it handing
            // back the same container each time; iterators of two separate copies must not be
            // compared.
            for (auto it = row.values().begin(); it != row.values().end(); ++it)
                qInfo() << it.key() << it.value();
        }
    }
}
