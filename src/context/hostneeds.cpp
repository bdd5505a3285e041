#include "context/private/hostneeds_p.h"

#include "context/private/logging_p.h"

#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"

#include <atomic>

namespace Kov {

void warnMissing(HostNeed need, const char* function)
{
    // Never destroyed: strategies may still run in the pool while the process exits.
    static std::atomic<bool>* const warned = new std::atomic<bool>[3]{};
    // A service the host registered whose subscription is still on its way (the address book's
    // may arrive first and ask for the call lists) is not missing.
    const char* const service = need == HostNeed::AddressBook ? PimService::staticMetaObject.className()
        : need == HostNeed::CallLists                         ? MobileOfficeController::staticMetaObject.className()
                                                              : nullptr;
    if (service && ServiceFactory::instanceOf(service))
        return;
    if (warned[int(need)].exchange(true))
        return;
    switch (need) {
    case HostNeed::AddressBook:
        qCWarning(lcKovContext).noquote()
            << function
            << "No address book: the host registers the sibling services' PimService with "
               "ServiceFactory::registerService(); until then contacts are not resolved";
        break;
    case HostNeed::CallLists:
        qCWarning(lcKovContext).noquote()
            << function
            << "No call lists: the host registers the sibling services' MobileOfficeController with "
               "ServiceFactory::registerService(); until then no call statistics are kept";
        break;
    case HostNeed::SpeechManager:
        qCWarning(lcKovContext).noquote()
            << function
            << "No speech manager: the host passes its SpeechManager to ContextManager::setSpeechManager(); "
               "until then queued media phonetization is not seen";
        break;
    }
}

} // namespace Kov
