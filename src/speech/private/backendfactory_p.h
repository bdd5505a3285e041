#pragma once

class DynamicVocabularyPrivate;
class NavigationVocabularyPrivate;
class PhonetizerPrivate;
class PrompterBackendPrivate;
class RecognizerPrivate;
class StaticVocabularyPrivate;

// Creates the engine back ends of the host-facing speech classes. The one place that knows which
// engine the library is built for: the facades include only this header, never a back end's.
// Called from the facades' constructors, in their thread; the facade owns what it gets.
class BackendFactory
{
public:
    static RecognizerPrivate* createRecognizer();
    static PrompterBackendPrivate* createPrompterBackend();
    static StaticVocabularyPrivate* createStaticVocabulary();
    static NavigationVocabularyPrivate* createNavigationVocabulary();
    static DynamicVocabularyPrivate* createDynamicVocabulary();
    static PhonetizerPrivate* createPhonetizer();
};
