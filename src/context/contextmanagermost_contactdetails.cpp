#include "context/private/contextmanagermost_p.h"

#include "context/strategies/contactdetailsstrategy.h"

// Sets up the contact details strategy.
void ContextManagerMostPrivate::initializeContactDetails()
{
    addStrategy(new ContactDetailsStrategy);
}
