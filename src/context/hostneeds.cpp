#include "context/private/hostneeds_p.h"

#include "context/private/logging_p.h"

#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"

#include <atomic>
#include <iterator>

namespace Kov {

namespace {

struct Need
{
    const char* service; // the class the host registers with ServiceFactory; null for a setter
    const char* text;
};

// In the order of HostNeed.
const Need needs[] = {
    {PimService::staticMetaObject.className(),
     "No address book: the host registers the sibling services' PimService with "
     "ServiceFactory::registerService(); until then contacts are not resolved"},
    {MobileOfficeController::staticMetaObject.className(),
     "No call lists: the host registers the sibling services' MobileOfficeController with "
     "ServiceFactory::registerService(); until then no call statistics are kept"},
    {nullptr,
     "No speech manager: the host passes its SpeechManager to ContextManager::setSpeechManager() or "
     "registers it with ServiceFactory::registerService(); "
     "until then queued media phonetization is not seen"},
};

// Atomics need no destructor, so strategies still running in the pool while the process exits
// read live flags.
std::atomic<bool> warned[std::size(needs)];

} // namespace

void warnMissing(HostNeed need, const char* function)
{
    const Need& what = needs[int(need)];
    if (warned[int(need)].load())
        return;
    // A service the host registered whose subscription is still on its way (the address book's
    // may arrive first and ask for the call lists) is not missing.
    if (what.service && ServiceFactory::instanceOf(what.service))
        return;
    if (warned[int(need)].exchange(true))
        return;
    qCWarning(lcKovContext).noquote() << function << what.text;
}

} // namespace Kov
