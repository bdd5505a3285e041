#include "context/private/contextrun_p.h"

#include "contextdatabase/contextdatabase.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "services/speechmanager.h"

namespace {

// The host's speech manager when it set one, else the one the platform registered with the sibling
// services (a screen in QML has no speech manager to hand over).
SpeechManager* hostOrRegisteredSpeechManager(SpeechManager* set)
{
    if (set)
        return set;
    return qobject_cast<SpeechManager*>(ServiceFactory::instanceOf(SpeechManager::staticMetaObject.className()));
}

} // namespace

ContextRun::ContextRun(ContextDatabase* database, Language language, SpeechManager* speechManager,
                       const std::atomic<bool>& cancelled)
    : m_database(database)
    , m_language(language)
    , m_speechManager(hostOrRegisteredSpeechManager(speechManager))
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
