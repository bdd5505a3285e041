/*
 * Static entry points through which the vendor's C library hands its answers back, together with
 * the conversions that turn its raw arrays into Qt lists. The functions have no object of their
 * own, so the user data pointer is the only way from a callback to the service. Arrays arrive as a
 * pointer with a separate count and pass through the convert() overloads, after which the
 * receiving job no longer depends on the vendor's memory.
 */
#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"

#include <QByteArray>
#include <QList>

// The vendor's callbacks. Each runs on the vendor's thread, copies its arguments into values
// that own their data and posts them to the job of the speech service that handles that answer
// (its connection or its results), which then runs in the service's thread. The last argument
// is the service's private object.
class KOVSPEECH_AUTOTEST_EXPORT NluApiWrapper
{
public:
    // Comes without a status because it is the server announcing itself after connecting;
    // NluServiceConnection keeps a fallback timer for the case that it does not come.
    static void initStart(char* text, void* userData);
    static void initResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                           char* const* list2, int count2, char* const* list3, int count3,
                           const nuance_natp_Nav_Data_Type_enum_* navigationTypes, int navigationTypeCount,
                           const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticTypeCount,
                           nuance_natp_Vocon_State_enum_ voconState,
                           nuance_natp_Vocalizer_State_enum_ vocalizerState, char* recognizerLanguage,
                           char* prompterLanguage, void* userData);
    // Progress only: with no status here, the outcome of a prompt has to be taken from
    // promptResult().
    static void promptPlaying(int sentenceCount, int currentSentence, void* userData);
    static void promptResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ promptStatus,
                             void* userData);
    // Has the same signature as dictationResult(), so the compiler does not notice if the two are
    // swapped when they are registered.
    static void recognizeResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                char* json, void* userData);
    static void dictationResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                char* json, void* userData);
    static void stateSet(nuance_natp_Signal_State_enum_ state, void* userData);
    static void prompterLanguageResult(nuance_natp_FB_Status_enum_ status,
                                       nuance_natp_Vocalizer_State_enum_ vocalizerState, void* userData);
    static void recognizerLanguageResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                                         char* const* list2, int count2, char* const* list3, int count3,
                                         const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                         int navigationTypeCount,
                                         const nuance_natp_Static_Vocab_Type_enum_* staticTypes,
                                         int staticTypeCount, nuance_natp_Vocon_State_enum_ voconState,
                                         void* userData);
    // Brings a status but not the kind of abort, so the receiver must know from its own request
    // which one is answered, for example 6 or 12 from NluAbortKind.
    static void abortResult(nuance_natp_FB_Status_enum_ status, void* userData);
    // Types and actions have separate counts; check both before pairing entries by index.
    static void staticVocabulariesResult(nuance_natp_FB_Status_enum_ status,
                                         const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                         const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                         void* userData);
    static void naviContextResult(nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                                  const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* userData);
    // Has neither status nor text, so a description of the error cannot come from the arguments.
    static void hmiFatalError(void* userData);
    static void adbResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                          nuance_natp_Update_Action_enum_ action, void* userData);
    static void mediaResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                            nuance_natp_Update_Action_enum_ action, void* userData);
    // The file name precedes the status here, the reverse of adbResult() and mediaResult().
    static void recordAudioResult(char* fileName, nuance_natp_FB_Status_enum_ status, void* userData);
    static void soundLevel(int level, void* userData);
    static void forceUploadHandler(char* const* ids, int count, void* userData);
};

// Deep copies of the vendor's arrays, in order; a null array or a negative count gives an
// empty list, a null string an empty byte array.
KOVSPEECH_AUTOTEST_EXPORT QList<QByteArray> convert(char* const* strings, int count);
// The element type of the pointer selects the overload, so a bare nullptr is ambiguous; pass a
// typed pointer.
KOVSPEECH_AUTOTEST_EXPORT QList<NluNavigationVocabularyType> convert(const nuance_natp_Nav_Data_Type_enum_* types, int count);
KOVSPEECH_AUTOTEST_EXPORT QList<NluStaticVocabularyType> convert(const nuance_natp_Static_Vocab_Type_enum_* types, int count);
KOVSPEECH_AUTOTEST_EXPORT QList<NluUpdateAction> convert(const nuance_natp_Update_Action_enum_* actions, int count);
