#pragma once

#include "context/kovcontext_export.h"
#include "context/private/contactlookup_p.h"

#include "core/language.h"
#include "services/pimcontact.h"

#include <QHash>
#include <QPair>

#include <atomic>

class ContextDatabase;
class PimService;
class SpeechManager;

// One analysis as the strategies see it: the database they read (in one state, from the run's
// start to its end), the language, the host's speech manager, the run's cancellation and what the
// address book and the database answered so far. The manager makes one for each run in its worker
// and lends it to each strategy in turn; a strategy reaches these only through it, so it runs as
// well under a test's run as under the manager's. Lives in, and belongs to, the thread that runs
// the strategies, except for isCancelled(); not around writes of that thread.
class KOVCONTEXT_AUTOTEST_EXPORT ContextRun
{
public:
    // `database` may be null (then nothing is looked up in it); a null `speechManager` stands for
    // the SpeechManager registered with the sibling services, if any; `cancelled` belongs to whoever
    // cancels the run and outlives it.
    ContextRun(ContextDatabase* database, Language language, SpeechManager* speechManager,
               const std::atomic<bool>& cancelled);
    ~ContextRun();

    ContextDatabase* database() const { return m_database; }
    Language language() const { return m_language; }
    SpeechManager* speechManager() const { return m_speechManager; }
    // Any thread.
    bool isCancelled() const { return m_cancelled.load(); }
    const std::atomic<bool>& cancellation() const { return m_cancelled; }

    // The numbers found for a name in this run's state of the database, for ContactLookup to keep.
    ContactLookup::NumbersByNames* numbersByNames() { return &m_numbersByNames; }

    // The address book's contact with the id (PimService::contactById()). Within a run the book is
    // asked once per id, and the strategies that need the same contact share its answer, a
    // contact the book does not have included; without a run (null) it is asked every time.
    static PimContact addressBookContact(ContextRun* run, const PimService* book, quint16 id);

private:
    Q_DISABLE_COPY(ContextRun)
    ContextDatabase* const m_database;
    const Language m_language;
    SpeechManager* const m_speechManager;
    const std::atomic<bool>& m_cancelled;
    ContactLookup::NumbersByNames m_numbersByNames;
    QHash<QPair<const PimService*, quint16>, PimContact> m_contacts;
};
