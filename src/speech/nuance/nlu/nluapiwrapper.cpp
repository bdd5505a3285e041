/*
 * Receives the callbacks of the vendor's client library and moves them into the service's thread.
 * The user data of a callback is the service's private object; post() queues a call on it, and
 * there the answer goes to the connection job or the results job. Strings and arrays are copied
 * while the callback is still running, because the queued part runs after the vendor has got its
 * buffers back. The callbacks decide nothing themselves beyond converting their arguments.
 */
#include "speech/nuance/nlu/private/nluapiwrapper_p.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

#include <QMetaObject>

namespace {

// The copy owns its bytes, so the queued slot never reads the vendor's buffer.
QByteArray copyOf(const char* text)
{
    // A null text becomes a null byte array instead of being read, and the handlers can still tell
    // it from an empty one with isNull().
    return text ? QByteArray(text) : QByteArray();
}

// Runs `call` on the service's private object in the service's thread, where it hands the answer
// to the job that handles it. The service is the context object, so a call still queued when it
// is destroyed is dropped with it.
template <typename Call>
void post(void* userData, Call call, Qt::ConnectionType type = Qt::QueuedConnection)
{
    // The cast is unchecked: the user data registered with the library must be a pointer to
    // exactly this type. It is also dereferenced here, on the calling thread, so the service has
    // to outlive its callbacks.
    NluServiceManagerPrivate* d = static_cast<NluServiceManagerPrivate*>(userData);
    QMetaObject::invokeMethod(d->q, [d, call] { call(d); }, type);
}

// A null array or a count of 0 or less gives an empty list, so an answer without data needs no
// special case in the callbacks. The elements are cast one by one and keep their order.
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

// Copies the array and its texts, so the list stays valid when the vendor frees both. A null text
// keeps its place as a null byte array: three strings with the second null give three elements,
// and the indexes still match.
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

// The vendor's element type picks the overload, so the callbacks can write convert() for every
// kind of array; the cast to the service's own type happens in convertArray().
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

void NluApiWrapper::initStart(char* text, void* userData)
{
    // The capture is initialised when the lambda is made, thus before the callback returns.
    // Capturing the raw pointer and copying inside the body would read the buffer too late. The
    // same holds for the other callbacks with texts or lists.
    post(userData, [copied = copyOf(text)](NluServiceManagerPrivate* d) {
        d->connection.handleInitStart(copied);
    });
}

void NluApiWrapper::initResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                               char* const* list2, int count2, char* const* list3, int count3,
                               const nuance_natp_Nav_Data_Type_enum_* navigationTypes, int navigationTypeCount,
                               const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticTypeCount,
                               nuance_natp_Vocon_State_enum_ voconState,
                               nuance_natp_Vocalizer_State_enum_ vocalizerState, char* recognizerLanguage,
                               char* prompterLanguage, void* userData)
{
    // The three string lists are passed on in the order they came. The two language codes are
    // turned into language ids here already, so the handler gets ids and not the vendor's texts.
    post(userData,
        [status, first = convert(list1, count1), second = convert(list2, count2), third = convert(list3, count3),
            navigation = convert(navigationTypes, navigationTypeCount), statics = convert(staticTypes, staticTypeCount),
            voconState, vocalizerState, recognizer = convertIsoToLanguageId(copyOf(recognizerLanguage)),
            prompter = convertIsoToLanguageId(copyOf(prompterLanguage))](NluServiceManagerPrivate* d) {
            d->connection.handleInitResult(
                status, first, second, third, navigation, statics, voconState, vocalizerState, recognizer, prompter);
        });
}

void NluApiWrapper::promptPlaying(int sentenceCount, int currentSentence, void* userData)
{
    // Plain numbers and enum values are captured by value and need no copy of a buffer.
    post(userData, [sentenceCount, currentSentence](NluServiceManagerPrivate* d) {
        d->results.handlePromptPlaying(sentenceCount, currentSentence);
    });
}

void NluApiWrapper::promptResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ promptStatus,
                                 void* userData)
{
    post(userData, [status, promptStatus](NluServiceManagerPrivate* d) {
        d->results.handlePromptResult(status, promptStatus);
    });
}

void NluApiWrapper::recognizeResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData)
{
    // The JSON text is handed on unparsed; a null answer reaches the handler as a null byte array.
    post(userData, [status, result, answer = copyOf(json)](NluServiceManagerPrivate* d) {
        d->results.handleRecognizeResult(status, result, answer);
    });
}

void NluApiWrapper::dictationResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData)
{
    post(userData, [status, result, answer = copyOf(json)](NluServiceManagerPrivate* d) {
        // Takes the same arguments as a recognition but goes to a handler of its own, so the two
        // kinds of answer are not mixed up later.
        d->results.handleDictationResult(status, result, answer);
    });
}

void NluApiWrapper::stateSet(nuance_natp_Signal_State_enum_ state, void* userData)
{
    post(userData, [state](NluServiceManagerPrivate* d) {
        d->results.handleStateSet(state);
    });
}

void NluApiWrapper::prompterLanguageResult(nuance_natp_FB_Status_enum_ status,
                                           nuance_natp_Vocalizer_State_enum_ vocalizerState, void* userData)
{
    // Automatic: queued, as the callback runs outside the service's thread.
    post(
        userData,
        [status, vocalizerState](NluServiceManagerPrivate* d) {
            // With the automatic type the handler would run at once, inside the callback, if that
            // ever came in on the service's own thread.
            d->connection.handlePrompterLanguageResult(status, vocalizerState);
        },
        Qt::AutoConnection);
}

// Carries the same lists as initResult() but neither the vocalizer state nor the languages, as
// just the recognizer has changed.
void NluApiWrapper::recognizerLanguageResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                                             char* const* list2, int count2, char* const* list3, int count3,
                                             const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                             int navigationTypeCount,
                                             const nuance_natp_Static_Vocab_Type_enum_* staticTypes,
                                             int staticTypeCount, nuance_natp_Vocon_State_enum_ voconState,
                                             void* userData)
{
    post(userData,
        [status, first = convert(list1, count1), second = convert(list2, count2), third = convert(list3, count3),
            navigation = convert(navigationTypes, navigationTypeCount), statics = convert(staticTypes, staticTypeCount),
            voconState](NluServiceManagerPrivate* d) {
            d->connection.handleRecognizerLanguageResult(status, first, second, third, navigation, statics, voconState);
        });
}

void NluApiWrapper::abortResult(nuance_natp_FB_Status_enum_ status, void* userData)
{
    post(userData, [status](NluServiceManagerPrivate* d) {
        d->results.handleAbortResult(status);
    });
}

void NluApiWrapper::staticVocabulariesResult(nuance_natp_FB_Status_enum_ status,
                                             const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                             const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                             void* userData)
{
    // Types and actions are converted with their own counts, so the lists may differ in length; a
    // handler pairing them by index has to allow for that.
    post(userData,
        [status, typeList = convert(types, typeCount), actionList = convert(actions, actionCount)](
            NluServiceManagerPrivate* d) {
            d->results.handleStaticVocabulariesChangeResult(status, typeList, actionList);
        });
}

void NluApiWrapper::naviContextResult(nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                                      const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* userData)
{
    // Only the status goes on: the files and types of the answer are dropped unread, so the
    // receiver has to know itself which request was answered.
    Q_UNUSED(files)
    Q_UNUSED(fileCount)
    Q_UNUSED(types)
    Q_UNUSED(typeCount)
    post(userData, [status](NluServiceManagerPrivate* d) {
        d->results.handleNaviContextChangeResult(status);
    });
}

void NluApiWrapper::hmiFatalError(void* userData)
{
    // The handle is read under the service's handle lock: the service's thread may be
    // disconnecting at this very moment.
    NluServiceManagerPrivate* service = static_cast<NluServiceManagerPrivate*>(userData);
    // The message is fetched while the lambda is made, on the calling thread. By the time the
    // queued handler runs, the handle it comes from may be gone.
    post(userData, [message = service->connection.fatalErrorMessage()](NluServiceManagerPrivate* d) {
        d->connection.handleHmiFatalError(message);
    });
}

void NluApiWrapper::adbResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                              nuance_natp_Update_Action_enum_ action, void* userData)
{
    // The file name is copied, status and action go by value; the handler gets them in the
    // callback's own order.
    post(userData, [status, file = copyOf(fileName), action](NluServiceManagerPrivate* d) {
        d->results.handleAdbChangeResult(status, file, action);
    });
}

void NluApiWrapper::mediaResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                                nuance_natp_Update_Action_enum_ action, void* userData)
{
    // Built like adbResult() but answered by the media handler, so the two libraries are told
    // apart by the callback and not by the file name.
    post(userData, [status, file = copyOf(fileName), action](NluServiceManagerPrivate* d) {
        d->results.handleMediaChangeResult(status, file, action);
    });
}

void NluApiWrapper::recordAudioResult(char* fileName, nuance_natp_FB_Status_enum_ status, void* userData)
{
    // Here the library passes the file name before the status, the reverse of the address book and
    // media callbacks; the handler still gets the status first.
    post(userData, [status, file = copyOf(fileName)](NluServiceManagerPrivate* d) {
        d->results.handleRecordAudioResult(status, file);
    });
}

void NluApiWrapper::soundLevel(int level, void* userData)
{
    post(userData, [level](NluServiceManagerPrivate* d) {
        d->results.handleSoundLevel(level);
    });
}

void NluApiWrapper::forceUploadHandler(char* const* ids, int count, void* userData)
{
    qCDebug(lcKovSpeech) << "static void NluApiWrapper::forceUploadHandler(char* const*, int, void*)";
    // The ids are copied as a list; with no ids the handler is called all the same, with an empty
    // list.
    post(userData, [idList = convert(ids, count)](NluServiceManagerPrivate* d) {
        d->results.handleForceUpload(idList);
    });
}
