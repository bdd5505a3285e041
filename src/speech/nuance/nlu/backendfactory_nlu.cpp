/*
 * Plugs the NLU implementations into the backend factory: each create method allocates the NLU
 * subclass and returns it as a pointer to its base type. The factory keeps no reference, so
 * repeated calls give separate objects whose lifetime is the caller's concern. Linking a second
 * set of these definitions would clash.
 */
#include "speech/private/backendfactory_p.h"

#include "speech/nuance/nlu/private/dynamicvocabularynlu_p.h"
#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"
#include "speech/nuance/nlu/private/phonetizernlu_p.h"
#include "speech/nuance/nlu/private/prompterbackendnlu_p.h"
#include "speech/nuance/nlu/private/recognizernlu_p.h"
#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"

RecognizerPrivate* BackendFactory::createRecognizer()
{
    return new RecognizerNluPrivate;
}

PrompterBackendPrivate* BackendFactory::createPrompterBackend()
{
    return new PrompterBackendNluPrivate;
}

StaticVocabularyPrivate* BackendFactory::createStaticVocabulary()
{
    return new StaticVocabularyNluPrivate;
}

NavigationVocabularyPrivate* BackendFactory::createNavigationVocabulary()
{
    return new NavigationVocabularyNluPrivate;
}

DynamicVocabularyPrivate* BackendFactory::createDynamicVocabulary()
{
    return new DynamicVocabularyNluPrivate;
}

PhonetizerPrivate* BackendFactory::createPhonetizer()
{
    return new PhonetizerNluPrivate;
}
