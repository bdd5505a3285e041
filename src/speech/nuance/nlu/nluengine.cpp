// The speech service's one way to the vendor's client library: the handle, every call and every
// callback.

#include "speech/nuance/nlu/private/nluengine_p.h"

#include "speech/private/logging_p.h"

#include <QMetaObject>

namespace {

// The engine's "mode" argument of recognitions and dictations.
const int RequestMode = 1;

// The copy owns its bytes, so the queued signal never reads the vendor's buffer.
QByteArray copyOf(const char* text)
{
    // Null is kept as a null byte array, so a missing text can be told from an empty one after the
    // copy.
    return text ? QByteArray(text) : QByteArray();
}

// Does the work for the typed convert() overloads below. A null array or a count of 0 or less
// gives an empty list; otherwise the elements are cast in their order, and the result no longer
// depends on the vendor's memory.
template <typename Value, typename Element>
QList<Value> convertArray(const Element* elements, int count)
{
    QList<Value> list;
    if (!elements || count <= 0)
        return list;
    list.reserve(count);
    for (int index = 0; index < count; ++index)
        list.append(static_cast<Value>(elements[index]));
    return list;
}

} // namespace

// Deep copy of a string array for a queued answer. Null strings keep their place: "a", null, "c"
// gives three elements, the second a null byte array, so positions still match those of the
// vendor.
QList<QByteArray> convert(char* const* strings, int count)
{
    QList<QByteArray> list;
    if (!strings || count <= 0)
        return list;
    list.reserve(count);
    for (int index = 0; index < count; ++index)
        list.append(copyOf(strings[index]));
    return list;
}

// Chosen by the vendor's element type; this and the next two overloads differ just in the type the
// elements are cast to.
QList<NluNavigationVocabularyType> convert(const nuance_natp_Nav_Data_Type_enum_* types, int count)
{
    return convertArray<NluNavigationVocabularyType>(types, count);
}

QList<NluStaticVocabularyType> convert(const nuance_natp_Static_Vocab_Type_enum_* types, int count)
{
    return convertArray<NluStaticVocabularyType>(types, count);
}

QList<NluUpdateAction> convert(const nuance_natp_Update_Action_enum_* actions, int count)
{
    return convertArray<NluUpdateAction>(actions, count);
}

// ---- The handle ---------------------------------------------------------------------------

NluEngine::NluEngine() = default;

NluEngine::~NluEngine()
{
    // The library is not asked to exit here, as closeHandle() does; the handle is just destroyed.
    // Whoever wants an orderly goodbye calls closeHandle() first.
    releaseHandle();
}

// Does nothing if there is a handle already, so it can be called again before a connection
// attempt. The library call is made before the lock is taken, which keeps the fatal-error callback
// from waiting for it. A new handle has no callbacks yet: bindCallbacks() has to follow.
bool NluEngine::createHandle()
{
    if (!handle) {
        nuance_natp_HMI_handle created = nuance_natp_HMI_create();
        QMutexLocker locker(&handleMutex);
        handle = created;
    }
    // False means the library gave no handle; the calls below then return their preset status
    // without reaching it.
    return handle != nullptr;
}

// Returns 0 without a handle, otherwise whatever the library answers. The address is handed over
// as a zero-terminated string.
int NluEngine::connectTo(const QByteArray& address)
{
    return handle ? nuance_natp_HMI_connect(handle, address.constData()) : 0;
}

void NluEngine::startDialogManager()
{
    // The library gets the addresses of both flags, so they need to be real variables; their
    // values are not looked at after the call.
    bool option1 = false;
    bool option2 = false;
    if (handle)
        nuance_natp_HMI_gdm_start(handle, &option1, &option2, -1);
}

// Clears the handle and raises the serial in one locked step. The fatal-error callback therefore
// sees either the whole handle or none, and answers queued under the old serial are dropped by
// answerWith(). The caller owns what is returned and has to destroy it, outside the lock.
nuance_natp_HMI_handle NluEngine::takeHandle()
{
    QMutexLocker locker(&handleMutex);
    nuance_natp_HMI_handle oldHandle = handle;
    handle = nullptr;
    // An answer queued under serial 4 meets serial 5 after this and is thrown away, even if a new
    // handle has been created in the meantime.
    ++handleSerial;
    return oldHandle;
}

// The orderly end: the server is asked to exit, then the handle is destroyed whatever the answer
// was. A failed exit is just logged, since the connection is being given up anyway.
void NluEngine::closeHandle()
{
    if (!handle)
        return;
    // Preset to failed, so an exit call that leaves the status untouched is logged as a failure
    // and not taken for success.
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Exit(handle, &status);
    if (status != nuance_natp_FB_STATUS_OK)
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Exit failed with status:" << status;
    // The fatal-error callback reads the handle on the vendor's thread: taken away under the
    // lock, destroyed outside it (destroy waits for a running callback).
    nuance_natp_HMI_destroy(takeHandle());
}

void NluEngine::releaseHandle()
{
    // Without this check takeHandle() would raise the serial and a null handle would go to the
    // library.
    if (handle)
        nuance_natp_HMI_destroy(takeHandle());
}

// ---- The calls ----------------------------------------------------------------------------

template <typename Function, typename... Args>
NluStatus NluEngine::call(NluStatus status, Function function, Args... args)
{
    // Fits library functions that take the handle first and a status pointer last. The given
    // status is both the preset for the call and the answer when there is no handle, so a request
    // made too early looks to the caller like one that was not taken. The arguments may be raw
    // pointers into the caller's data, as they are used before the caller's full expression ends.
    if (handle)
        function(handle, args..., &status);
    return status;
}

NluStatus NluEngine::init(NluMictophoneSetup microphones, const QByteArray& offboardAddress,
                          const QByteArray& soundPath, int radioCountry)
{
    // IGNORED until the library says otherwise: the server did not take the request.
    return call(nuance_natp_FB_STATUS_IGNORED, nuance_natp_HMI_call_HMI_FB_Init, 1, microphones,
                offboardAddress.constData(), soundPath.constData(), radioCountry);
}

// The returned status tells just how the request was taken; the outcome follows later through
// recognizerLanguageResult().
NluStatus NluEngine::changeRecognizerLanguage(const QByteArray& isoCode)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged, isoCode.constData());
}

// The counterpart for the prompter; its outcome comes through prompterLanguageResult(), separately
// from the recognizer's, so one can succeed while the other fails.
NluStatus NluEngine::changePrompterLanguage(const QByteArray& isoCode)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged, isoCode.constData());
}

// Lays the request out in the library's argument order, with lists as a pointer and a count. The
// containers belong to the caller and have to stay unchanged until this returns. The status tells
// how the request was taken; the recognition itself is answered through recognizeResult().
NluStatus NluEngine::recognize(NluDialogType dialogType, bool nluEnabled, const QByteArray& currentCity,
                               const NluDynamicVocabularies& vocabularies, const QByteArray& promptText,
                               NluPrompterType promptType, bool hybridEnabled,
                               const QVector<NluIntentGroup>& intentGroups, const QByteArray& gpsCoordinates,
                               const NluMediaFilter& mediaFilter, const QByteArray& offboardUserId,
                               bool bargeInEnabled, const NluNavigationFilter& navigationFilter)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    // The status is still the failed one set above, the same answer call() gives for the other
    // requests without a handle.
    if (!handle)
        return status;
    // One size() serves paths, types and file types, so these three arrays must be equally long,
    // element for element. The two filters pass a count of their own for ids and for values.
    // Booleans go over as 1 or 0.
    nuance_natp_HMI_call_HMI_FB_Recog(
        handle, dialogType, nluEnabled ? 1 : 0, currentCity.constData(),
        vocabularies.pathPointers.constData(), vocabularies.size(),
        vocabularies.types.constData(), vocabularies.size(),
        vocabularies.fileTypes.constData(), vocabularies.size(),
        promptText.constData(), promptType, hybridEnabled ? 1 : 0,
        intentGroups.constData(), intentGroups.size(),
        gpsCoordinates.constData(),
        mediaFilter.ids.constData(), mediaFilter.ids.size(),
        mediaFilter.valuePointers.constData(), mediaFilter.valuePointers.size(),
        offboardUserId.constData(), RequestMode, bargeInEnabled ? 1 : 0,
        navigationFilter.ids.constData(), navigationFilter.ids.size(),
        navigationFilter.valuePointers.constData(), navigationFilter.valuePointers.size(),
        &status);
    return status;
}

// Uses the same RequestMode as recognize() but names the language by its ISO code and takes no
// vocabularies; the text comes back through dictationResult().
NluStatus NluEngine::dictate(const QByteArray& isoCode, const QByteArray& promptText, NluPrompterType promptType,
                             const QByteArray& offboardUserId, bool bargeInEnabled)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_DictationRecog, isoCode.constData(),
                promptText.constData(), promptType, offboardUserId.constData(), RequestMode, bargeInEnabled ? 1 : 0);
}

// Needs no argument to name the dictation, so it concerns whichever one the server is running.
NluStatus NluEngine::stopDictation()
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_DictationStop);
}

// The caller picks the target file; recordAudioResult() later brings a file name and a status.
NluStatus NluEngine::recordAudio(const QByteArray& filePath, const QByteArray& promptText,
                                 NluPrompterType promptType, bool bargeInEnabled)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_RecordAudio, filePath.constData(),
                promptText.constData(), promptType, bargeInEnabled ? 1 : 0);
}

// The status covers the request alone. Progress comes through promptPlaying(), the end through
// promptResult().
NluStatus NluEngine::playPrompt(const QByteArray& text, NluPrompterType type, NluPrompterDomain domain)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_PromptPlay, text.constData(), type, domain);
}

NluStatus NluEngine::pausePrompt()
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_PromptPause);
}

// The count goes to the library as it is, without a range check, so a caller has to keep it
// sensible.
NluStatus NluEngine::resumePrompt(int skipSentenceCount)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_PromptResume, skipSentenceCount);
}

// The kind says what is to be stopped, but abortResult() brings back a status alone. A caller with
// several kinds of work has to remember which abort it asked for.
NluStatus NluEngine::abort(NluType kind)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_Abort, kind);
}

// Name, path and action travel in one request; the answer in adbResult() repeats a file name and
// the action, not both texts.
NluStatus NluEngine::changeAddressBook(const QByteArray& name, const QByteArray& filePath, NluUpdateAction action)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_ADBChanged, name.constData(),
                filePath.constData(), action);
}

// Same shape as changeAddressBook() with another library function, and answered through
// mediaResult().
NluStatus NluEngine::changeMediaLibrary(const QByteArray& name, const QByteArray& filePath, NluUpdateAction action)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_MediaChanged, name.constData(),
                filePath.constData(), action);
}

// Paths, types and actions come as raw arrays with a count for each, and nothing here compares the
// counts. The arrays stay the caller's and have to live until the call returns.
NluStatus NluEngine::changeStaticVocabularies(char* const* paths, int pathCount, const NluStaticVocabularyType* types,
                                              int typeCount, const NluUpdateAction* actions, int actionCount)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_StaticVocabChanged, paths, pathCount, types,
                typeCount, actions, actionCount);
}

// Shares its library function with changeNavigationOneShotFilter(): this one fills the vocabulary
// lists, that one the city and province. Both are answered through naviContextResult().
NluStatus NluEngine::changeNavigationVocabularies(const NluNavigationVocabularies& vocabularies)
{
    // Stands in the places of the city and province ids, which a vocabulary change does not set.
    const char* const none = nullptr;
    // Paths, types and file types are passed with the common size(), so they have to be equally
    // long; the update actions bring their own count.
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_NaviContextChanged, 0, none, none,
                vocabularies.pathPointers.constData(), vocabularies.size(), vocabularies.types.constData(),
                vocabularies.size(), vocabularies.fileTypes.constData(), vocabularies.size(),
                vocabularies.updateActions.constData(), vocabularies.updateActions.size());
}

// The reverse of changeNavigationVocabularies(): two ids are given and the four lists go over as
// null with a count of 0, so the request names no vocabulary file.
NluStatus NluEngine::changeNavigationOneShotFilter(const QByteArray& cityId, const QByteArray& provinceId)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (handle)
        nuance_natp_HMI_call_HMI_FB_NaviContextChanged(handle, 0, cityId.constData(), provinceId.constData(), nullptr,
                                                       0, nullptr, 0, nullptr, 0, nullptr, 0, &status);
    return status;
}

// Ids and checksums are passed with separate counts, which are not compared here; a caller that
// means them as pairs has to keep the arrays in step.
NluStatus NluEngine::changeServerVocabulary(char* const* ids, int idCount, char* const* checksums, int checksumCount)
{
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_ServerVocabChanged, ids, idCount,
                checksums, checksumCount);
}

NluStatus NluEngine::writePersistentData()
{
    // Without a handle this reports failed like the other requests, so nothing is written before a
    // handle has been created.
    return call(nuance_natp_FB_STATUS_FAILED, nuance_natp_HMI_call_HMI_FB_PersistenceWrite);
}

int NluEngine::receiverCount(const QMetaMethod& signal) const
{
    // QObject::receivers() wants the text that the SIGNAL macro makes: a code digit followed by
    // the signature. A signal changed(int) is thus looked up as 2changed(int); the bare signature
    // would not be recognised.
    const QByteArray code = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
    return receivers(code.constData());
}

// ---- The callbacks ------------------------------------------------------------------------

// Runs on the vendor's thread: emits `signal` with `args` in the engine's thread, unless the
// handle of the answer's time has been taken away by then (what a connection asked for is
// no business of a later one). The engine is the context object, so an answer still queued
// when it is destroyed is dropped with it.
template <typename Signal, typename... Args>
void NluEngine::Callbacks::answer(void* userData, Signal signal, Args... args)
{
    // Queued even if the callback should run on the engine's own thread, so a slot is not entered
    // from inside a library call.
    answerWith(Qt::QueuedConnection, userData, signal, args...);
}

// The common path of the callbacks. The arguments are copied into the lambda, so they have to own
// their data: a raw pointer of the vendor's must be converted before it gets here. The signal is
// given as a member pointer and emitted by calling it on the engine.
template <typename Signal, typename... Args>
void NluEngine::Callbacks::answerWith(Qt::ConnectionType type, void* userData, Signal signal, Args... args)
{
    NluEngine* engine = static_cast<NluEngine*>(userData);
    // Noted while the callback runs, so it names the connection the answer belongs to. Reading it
    // inside the lambda would give the number of the moment of delivery, and old answers could no
    // longer be recognised.
    const quint64 serial = engine->handleSerial;
    QMetaObject::invokeMethod(
        engine,
        [engine, serial, signal, args...] {
            // If the callback noted 2 and takeHandle() has raised the number to 3 since, the
            // answer is dropped with a debug line and no signal is emitted.
            if (serial != engine->handleSerial) {
                qCDebug(lcKovSpeech) << "void NluEngine::Callbacks::answer()"
                                     << "Answer of a closed connection dropped";
                return;
            }
            (engine->*signal)(args...);
        },
        type);
}

void NluEngine::Callbacks::initStart(char* text, void* userData)
{
    // copyOf() is evaluated before answer() is entered, so the text is owned before the callback
    // returns to the vendor.
    answer(userData, &NluEngine::initStarted, copyOf(text));
}

void NluEngine::Callbacks::initResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                                      char* const* list2, int count2, char* const* list3, int count3,
                                      const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                      int navigationTypeCount,
                                      const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticTypeCount,
                                      nuance_natp_Vocon_State_enum_ voconState,
                                      nuance_natp_Vocalizer_State_enum_ vocalizerState, char* recognizerLanguage,
                                      char* prompterLanguage, void* userData)
{
    // All lists are copied and both language codes turned into ids on the calling thread; the
    // queued signal carries finished values. Null lists arrive as empty ones.
    answer(userData, &NluEngine::initAnswered, NluStatus(status), convert(list1, count1), convert(list2, count2),
           convert(list3, count3), convert(navigationTypes, navigationTypeCount),
           convert(staticTypes, staticTypeCount), voconState, vocalizerState,
           convertIsoToLanguageId(copyOf(recognizerLanguage)), convertIsoToLanguageId(copyOf(prompterLanguage)));
}

void NluEngine::Callbacks::recognizerLanguageResult(nuance_natp_FB_Status_enum_ status, char* const* list1,
                                                    int count1, char* const* list2, int count2, char* const* list3,
                                                    int count3,
                                                    const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                                    int navigationTypeCount,
                                                    const nuance_natp_Static_Vocab_Type_enum_* staticTypes,
                                                    int staticTypeCount, nuance_natp_Vocon_State_enum_ voconState,
                                                    void* userData)
{
    // Carries the same lists as initAnswered() but no language id, so the receiver has to know
    // which language it asked for.
    answer(userData, &NluEngine::recognizerLanguageAnswered, NluStatus(status), convert(list1, count1),
           convert(list2, count2), convert(list3, count3), convert(navigationTypes, navigationTypeCount),
           convert(staticTypes, staticTypeCount), voconState);
}

void NluEngine::Callbacks::prompterLanguageResult(nuance_natp_FB_Status_enum_ status,
                                                  nuance_natp_Vocalizer_State_enum_ vocalizerState, void* userData)
{
    // Automatic: queued, as the callback runs outside the service's thread.
    answerWith(Qt::AutoConnection, userData, &NluEngine::prompterLanguageAnswered, NluStatus(status),
               vocalizerState);
}

void NluEngine::Callbacks::fatalError(void* userData)
{
    // The message is read under the handle lock: the service's thread may be disconnecting at
    // this very moment.
    NluEngine* engine = static_cast<NluEngine*>(userData);
    // Stays empty if the handle was taken away before the lock was got. The error is passed on all
    // the same: answer() reads the serial after this, so it can already be the raised one.
    QByteArray message;
    {
        // Held just for the read. The text is copied inside, while the handle cannot be taken, and
        // the lock is free again before the answer is queued.
        QMutexLocker locker(&engine->handleMutex);
        if (engine->handle)
            message = QByteArray(nuance_natp_HMI_get_error_message(engine->handle));
    }
    answer(userData, &NluEngine::fatalError, message);
}

void NluEngine::Callbacks::promptPlaying(int sentenceCount, int currentSentence, void* userData)
{
    // The numbers are passed on as the vendor gives them, total first and current sentence second.
    answer(userData, &NluEngine::promptPlaying, sentenceCount, currentSentence);
}

void NluEngine::Callbacks::promptResult(nuance_natp_FB_Status_enum_ status,
                                        nuance_natp_Prompt_Status_enum_ promptStatus, void* userData)
{
    // Two separate verdicts: the status of the request and the state the prompt ended in. Both are
    // passed on, and a receiver has to look at each.
    answer(userData, &NluEngine::promptAnswered, NluStatus(status), promptStatus);
}

void NluEngine::Callbacks::recognizeResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                           char* json, void* userData)
{
    // The JSON text is copied and handed on unparsed; a null one arrives as a null byte array, so
    // a receiver should expect an answer without text.
    answer(userData, &NluEngine::recognitionAnswered, NluStatus(status), result, copyOf(json));
}

void NluEngine::Callbacks::dictationResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                           char* json, void* userData)
{
    answer(userData, &NluEngine::dictationAnswered, NluStatus(status), result, copyOf(json));
}

void NluEngine::Callbacks::recordAudioResult(char* fileName, nuance_natp_FB_Status_enum_ status, void* userData)
{
    // The vendor gives the file name first and the status second; the signal turns this round so
    // that the status leads, as in the other answers.
    answer(userData, &NluEngine::recordingAnswered, NluStatus(status), copyOf(fileName));
}

void NluEngine::Callbacks::stateSet(nuance_natp_Signal_State_enum_ state, void* userData)
{
    answer(userData, &NluEngine::recognitionStateSet, state);
}

void NluEngine::Callbacks::soundLevel(int level, void* userData)
{
    // Queued like the answers, so levels reach the receiver in the order they were queued, and
    // those of a closed connection are dropped.
    answer(userData, &NluEngine::soundLevelChanged, level);
}

void NluEngine::Callbacks::abortResult(nuance_natp_FB_Status_enum_ status, void* userData)
{
    // Brings no kind of abort, so a receiver cannot tell from this signal what was stopped.
    answer(userData, &NluEngine::abortAnswered, NluStatus(status));
}

void NluEngine::Callbacks::adbResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                                     nuance_natp_Update_Action_enum_ action, void* userData)
{
    // The file name is copied before queuing; with the action it lets a receiver match the answer
    // to its request.
    answer(userData, &NluEngine::addressBookAnswered, NluStatus(status), copyOf(fileName), action);
}

void NluEngine::Callbacks::mediaResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                                       nuance_natp_Update_Action_enum_ action, void* userData)
{
    answer(userData, &NluEngine::mediaLibraryAnswered, NluStatus(status), copyOf(fileName), action);
}

void NluEngine::Callbacks::staticVocabulariesResult(nuance_natp_FB_Status_enum_ status,
                                                    const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                                    const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                                    void* userData)
{
    // Types and actions are converted with their own counts and may differ in length, so pairing
    // them by index needs a check.
    answer(userData, &NluEngine::staticVocabulariesAnswered, NluStatus(status), convert(types, typeCount),
           convert(actions, actionCount));
}

void NluEngine::Callbacks::naviContextResult(nuance_natp_FB_Status_enum_ status, char* const*, int,
                                             const nuance_natp_Nav_Data_Type_enum_*, int, void* userData)
{
    // Files and types are left unnamed and unread: just the status is passed on. The receiver has
    // to know which request, files or one-shot filter, was under way.
    answer(userData, &NluEngine::navigationContextAnswered, NluStatus(status));
}

void NluEngine::Callbacks::forceUpload(char* const* ids, int count, void* userData)
{
    // Raised by the server's side and not by a call of this class; an empty id list is passed on
    // too.
    answer(userData, &NluEngine::forceUploadRequested, convert(ids, count));
}

// Handlers belong to the handle, so this has to run again for every handle that createHandle()
// makes; after takeHandle() the old bindings are gone with it. Without a handle it does nothing
// and gives no sign of it.
void NluEngine::bindCallbacks()
{
    if (!handle)
        return;
    // Comes before the handlers, so that none of them can be called without it: they cast the user
    // data back to NluEngine without a check. The engine must therefore outlive the handle, which
    // its destructor sees to.
    nuance_natp_HMI_set_user_data(handle, this);
    nuance_natp_HMI_set_signal_HMI_InitStart_handler(handle, &Callbacks::initStart);
    nuance_natp_HMI_set_signal_HMI_InitResult_handler(handle, &Callbacks::initResult);
    nuance_natp_HMI_set_signal_HMI_PromptPlaying_handler(handle, &Callbacks::promptPlaying);
    nuance_natp_HMI_set_signal_HMI_PromptResult_handler(handle, &Callbacks::promptResult);
    nuance_natp_HMI_set_signal_HMI_RecogResult_handler(handle, &Callbacks::recognizeResult);
    nuance_natp_HMI_set_signal_HMI_DictationResult_handler(handle, &Callbacks::dictationResult);
    nuance_natp_HMI_set_signal_HMI_StateSet_handler(handle, &Callbacks::stateSet);
    nuance_natp_HMI_set_signal_HMI_PromptLanguageResult_handler(handle, &Callbacks::prompterLanguageResult);
    nuance_natp_HMI_set_signal_HMI_RecogLanguageResult_handler(handle, &Callbacks::recognizerLanguageResult);
    nuance_natp_HMI_set_signal_HMI_AbortResult_handler(handle, &Callbacks::abortResult);
    nuance_natp_HMI_set_signal_HMI_StaticVocabResult_handler(handle, &Callbacks::staticVocabulariesResult);
    nuance_natp_HMI_set_signal_HMI_NaviContextResult_handler(handle, &Callbacks::naviContextResult);
    // Unlike the others this handler gets no text from the library; it has to ask the handle for
    // the message, which is why it alone takes the handle lock.
    nuance_natp_HMI_set_fatal_error_handler(handle, &Callbacks::fatalError);
    nuance_natp_HMI_set_signal_HMI_ADBResult_handler(handle, &Callbacks::adbResult);
    nuance_natp_HMI_set_signal_HMI_MediaResult_handler(handle, &Callbacks::mediaResult);
    nuance_natp_HMI_set_signal_HMI_RecordAudioResult_handler(handle, &Callbacks::recordAudioResult);
    nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(handle, &Callbacks::soundLevel);
    // A further callback needs three parts that fit together: the static function, the signal it
    // answers with and its line in this list. Without the line the library has no function to
    // call.
    nuance_natp_HMI_set_signal_HMI_ForceUpload_handler(handle, &Callbacks::forceUpload);
}
