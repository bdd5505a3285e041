#pragma once

class DynamicVocabularyPrivate;
class NavigationVocabularyPrivate;
class PhonetizerPrivate;
class PrompterBackendPrivate;
class RecognizerPrivate;
class StaticVocabularyPrivate;

// The engine back ends of the host-facing speech classes. The facades include only this header,
// never a back end's, so that only backends.cpp knows which engine the library is built for.
// Called from the facades' constructors, in their thread; the facade owns what it gets.
namespace Kov {
namespace Backends {

RecognizerPrivate* createRecognizer();
PrompterBackendPrivate* createPrompterBackend();
StaticVocabularyPrivate* createStaticVocabulary();
NavigationVocabularyPrivate* createNavigationVocabulary();
DynamicVocabularyPrivate* createDynamicVocabulary();
PhonetizerPrivate* createPhonetizer();

} // namespace Backends
} // namespace Kov
