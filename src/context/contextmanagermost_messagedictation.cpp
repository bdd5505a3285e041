/*
 * Adds the message dictation strategy at this step's place.
 */
#include "context/private/contextmanagermost_p.h"

#include "context/strategies/messagedictationstrategy.h"

void ContextManagerMostPrivate::initializeMessageDictation()
{
    addStrategy(new MessageDictationStrategy);
}
