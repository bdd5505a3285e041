#include "speech/nuance/nlu/private/nluapiwrapper_p.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

#include <QMetaObject>

namespace {

// The copy owns its bytes, so the queued slot never reads the vendor's buffer.
QByteArray copyOf(const char* text)
{
    return text ? QByteArray(text) : QByteArray();
}

NluServiceManager* receiver(void* userData)
{
    return static_cast<NluServiceManagerPrivate*>(userData)->q;
}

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
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyInitStart", Qt::QueuedConnection,
                              Q_ARG(QByteArray, copyOf(text)));
}

void NluApiWrapper::initResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                               char* const* list2, int count2, char* const* list3, int count3,
                               const nuance_natp_Nav_Data_Type_enum_* navigationTypes, int navigationTypeCount,
                               const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticTypeCount,
                               nuance_natp_Vocon_State_enum_ voconState,
                               nuance_natp_Vocalizer_State_enum_ vocalizerState, char* recognizerLanguage,
                               char* prompterLanguage, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyInitResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(QList<QByteArray>, convert(list1, count1)),
                              Q_ARG(QList<QByteArray>, convert(list2, count2)),
                              Q_ARG(QList<QByteArray>, convert(list3, count3)),
                              Q_ARG(QList<NluNavigationVocabularyType>, convert(navigationTypes, navigationTypeCount)),
                              Q_ARG(QList<NluStaticVocabularyType>, convert(staticTypes, staticTypeCount)),
                              Q_ARG(NluVoconState, voconState), Q_ARG(NluVocalizerState, vocalizerState),
                              Q_ARG(Language, convertIsoToLanguageId(copyOf(recognizerLanguage))),
                              Q_ARG(Language, convertIsoToLanguageId(copyOf(prompterLanguage))));
}

void NluApiWrapper::promptPlaying(int sentenceCount, int currentSentence, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyPromptPlaying", Qt::QueuedConnection,
                              Q_ARG(int, sentenceCount), Q_ARG(int, currentSentence));
}

void NluApiWrapper::promptResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ promptStatus,
                                 void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyPromptResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(NluPrompterStatus, promptStatus));
}

void NluApiWrapper::recognizeResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyRecognizeResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(NluRecognizerError, result),
                              Q_ARG(QByteArray, copyOf(json)));
}

void NluApiWrapper::dictationResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyDictationResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(NluRecognizerError, result),
                              Q_ARG(QByteArray, copyOf(json)));
}

void NluApiWrapper::stateSet(nuance_natp_Signal_State_enum_ state, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyStateSet", Qt::QueuedConnection,
                              Q_ARG(NluState, state));
}

void NluApiWrapper::prompterLanguageResult(nuance_natp_FB_Status_enum_ status,
                                           nuance_natp_Vocalizer_State_enum_ vocalizerState, void* userData)
{
    // Automatic: queued, as the callback runs outside the service's thread.
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyPrompterLanguageResult", Qt::AutoConnection,
                              Q_ARG(NluStatus, status), Q_ARG(NluVocalizerState, vocalizerState));
}

void NluApiWrapper::recognizerLanguageResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                                             char* const* list2, int count2, char* const* list3, int count3,
                                             const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                             int navigationTypeCount,
                                             const nuance_natp_Static_Vocab_Type_enum_* staticTypes,
                                             int staticTypeCount, nuance_natp_Vocon_State_enum_ voconState,
                                             void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyRecognizerLanguageResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(QList<QByteArray>, convert(list1, count1)),
                              Q_ARG(QList<QByteArray>, convert(list2, count2)),
                              Q_ARG(QList<QByteArray>, convert(list3, count3)),
                              Q_ARG(QList<NluNavigationVocabularyType>, convert(navigationTypes, navigationTypeCount)),
                              Q_ARG(QList<NluStaticVocabularyType>, convert(staticTypes, staticTypeCount)),
                              Q_ARG(NluVoconState, voconState));
}

void NluApiWrapper::abortResult(nuance_natp_FB_Status_enum_ status, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyAbortResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status));
}

void NluApiWrapper::staticVocabulariesResult(nuance_natp_FB_Status_enum_ status,
                                             const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                             const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                             void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyStaticVocabulariesChangeResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status),
                              Q_ARG(QList<NluStaticVocabularyType>, convert(types, typeCount)),
                              Q_ARG(QList<NluUpdateAction>, convert(actions, actionCount)));
}

void NluApiWrapper::naviContextResult(nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                                      const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* userData)
{
    Q_UNUSED(files)
    Q_UNUSED(fileCount)
    Q_UNUSED(types)
    Q_UNUSED(typeCount)
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyNaviContextChangeResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status));
}

void NluApiWrapper::hmiFatalError(void* userData)
{
    // The handle is read under the service's handle lock: the service's thread may be
    // disconnecting at this very moment.
    NluServiceManagerPrivate* d = static_cast<NluServiceManagerPrivate*>(userData);
    QMetaObject::invokeMethod(d->q, "_q_notifyHmiFatalError", Qt::QueuedConnection,
                              Q_ARG(QByteArray, d->fatalErrorMessage()));
}

void NluApiWrapper::adbResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                              nuance_natp_Update_Action_enum_ action, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyAdbChangeResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(QByteArray, copyOf(fileName)),
                              Q_ARG(NluUpdateAction, action));
}

void NluApiWrapper::mediaResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                                nuance_natp_Update_Action_enum_ action, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyMediaChangeResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(QByteArray, copyOf(fileName)),
                              Q_ARG(NluUpdateAction, action));
}

void NluApiWrapper::recordAudioResult(char* fileName, nuance_natp_FB_Status_enum_ status, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyRecordAudioResult", Qt::QueuedConnection,
                              Q_ARG(NluStatus, status), Q_ARG(QByteArray, copyOf(fileName)));
}

void NluApiWrapper::soundLevel(int level, void* userData)
{
    QMetaObject::invokeMethod(receiver(userData), "_q_notifySoundLevel", Qt::QueuedConnection, Q_ARG(int, level));
}

void NluApiWrapper::forceUploadHandler(char* const* ids, int count, void* userData)
{
    qCDebug(lcKovSpeech) << "static void NluApiWrapper::forceUploadHandler(char* const*, int, void*)";
    QMetaObject::invokeMethod(receiver(userData), "_q_notifyForceUpload", Qt::QueuedConnection,
                              Q_ARG(QList<QByteArray>, convert(ids, count)));
}
