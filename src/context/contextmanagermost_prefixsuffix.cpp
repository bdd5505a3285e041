#include "context/private/contextmanagermost_p.h"

#include "context/strategies/prefixsuffixstrategy.h"

// Sets up the name prefix and suffix strategy.
void ContextManagerMostPrivate::initializePrefixSuffix()
{
    addStrategy(new PrefixSuffixStrategy);
}
