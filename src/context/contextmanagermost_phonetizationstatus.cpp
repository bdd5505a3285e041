#include "context/private/contextmanagermost_p.h"

// Sets up the phonetization status strategy. Until this library has its own, the place in the order is
// reserved, so that a strategy the host adds with the same id runs there.
void ContextManagerMostPrivate::initializePhonetizationStatus()
{
    reserveStrategy(ContextManager::StrategyPhonetizationStatus);
}
