// The one place where libKovSpeech chooses and creates its engine back ends.
#include "speech/private/backends_p.h"

#include "speech/nuance/nlu/private/dynamicvocabularynlu_p.h"
#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"
#include "speech/nuance/nlu/private/phonetizernlu_p.h"
#include "speech/nuance/nlu/private/prompterbackendnlu_p.h"
#include "speech/nuance/nlu/private/recognizernlu_p.h"
#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"

namespace Kov {
namespace Backends {

// Returns a new object on each call and keeps no reference to it, so the caller decides its
// lifetime. The same holds for the other factories here.
RecognizerPrivate* createRecognizer()
{
    return new RecognizerNluPrivate;
}

PrompterBackendPrivate* createPrompterBackend()
{
    return new PrompterBackendNluPrivate;
}

StaticVocabularyPrivate* createStaticVocabulary()
{
    return new StaticVocabularyNluPrivate;
}

// Callers see only the base type in the return value. A different back end is therefore chosen by
// changing the class created here, provided that it derives from the same base.
NavigationVocabularyPrivate* createNavigationVocabulary()
{
    return new NavigationVocabularyNluPrivate;
}

DynamicVocabularyPrivate* createDynamicVocabulary()
{
    return new DynamicVocabularyNluPrivate;
}

PhonetizerPrivate* createPhonetizer()
{
    return new PhonetizerNluPrivate;
}

} // namespace Backends
} // namespace Kov
