#include "context/private/contextrun_p.h"

#include "contextdatabase/contextdatabase.h"

#include "services/pimservice.h"

ContextRun::ContextRun(ContextDatabase* database, Language language, SpeechManager* speechManager,
                       const std::atomic<bool>& cancelled)
    : m_database(database)
    , m_language(language)
    , m_speechManager(speechManager)
    , m_cancelled(cancelled)
{
    // Every strategy of the run reads one state of the database; a writer on another connection
    // goes ahead meanwhile.
    if (m_database)
        m_database->beginRead();
}

ContextRun::~ContextRun()
{
    if (m_database)
        m_database->endRead();
}

PimContact ContextRun::addressBookContact(ContextRun* run, const PimService* book, quint16 id)
{
    if (!run)
        return book->contactById(id);
    const QPair<const PimService*, quint16> key(book, id);
    auto it = run->m_contacts.constFind(key);
    if (it == run->m_contacts.constEnd())
        it = run->m_contacts.insert(key, book->contactById(id));
    return it.value();
}
