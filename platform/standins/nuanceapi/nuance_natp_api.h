/*
 * Client interface of the speech server (NATP): our stand-in for the vendor's libNuanceApi.
 *
 * Include as "nuanceapi/nuance_natp_api.h" and link KovNuanceApi (libNuanceApi.so).
 *
 * Model
 * -----
 * A client creates a handle, sets its user data and handlers, connects, and then talks to the
 * server through function blocks ("FB"). Each nuance_natp_HMI_call_HMI_FB_* call takes a status
 * pointer as its last argument; the caller pre-sets it and the call writes the outcome. Only
 * nuance_natp_FB_STATUS_OK means the request was accepted; an accepted request is answered later
 * by the handler of the same name (Init by InitResult, Recog by RecogResult, PromptPlay by
 * PromptPlaying per sentence and then PromptResult, Abort by AbortResult followed by the
 * aborted activity's own result with status ABORTED, ...). Exit, DictationStop, PromptPause,
 * PromptResume, ServerVocabChanged and PersistenceWrite answer through their status only.
 *
 * Threads
 * -------
 * Every handler runs on the library's own thread, one at a time, in the order the server
 * produced the answers, and never from inside the caller's function-block call (an answer is
 * queued and delivered after the call has returned to the library). The last argument of every
 * handler is the pointer given to nuance_natp_HMI_set_user_data.
 *
 * Strings and arrays passed to a handler belong to the library and are valid only while the
 * handler runs: copy what you keep. An empty array is passed as a null pointer with count 0.
 *
 * nuance_natp_HMI_destroy returns only after a handler that is running for that handle on the
 * library's thread has returned; afterwards no handler of that handle runs again. Do not hold,
 * around nuance_natp_HMI_destroy, a lock that your handlers take (destroying from inside a
 * handler is allowed and does not wait).
 *
 * Values
 * ------
 * Every enumeration is a plain 32-bit value. Booleans of the function blocks pass as int 0/1.
 * Language codes are ISO texts such as "de_DE" and "en_US"; "00_00" is the placeholder
 * language. Text arguments are UTF-8, NUL-terminated.
 */
#ifndef NUANCE_NATP_API_H
#define NUANCE_NATP_API_H

#include <stdbool.h>

#if defined(_WIN32)
#define NUANCE_NATP_API __declspec(dllexport)
#else
#define NUANCE_NATP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Enumerations ------------------------------------------------------------------------- */

/* Status of every function-block call and of every answer. */
typedef enum nuance_natp_FB_Status_enum_ {
    nuance_natp_FB_STATUS_ABORTED = 0,
    nuance_natp_FB_STATUS_FAILED = 1,
    nuance_natp_FB_STATUS_IGNORED = 2,
    nuance_natp_FB_STATUS_INVALID = 3,
    nuance_natp_FB_STATUS_OK = 4,
    nuance_natp_FB_STATUS_PARTIAL = 5,
    nuance_natp_FB_STATUS_FORCE_32BIT = 0x7fffffff
} nuance_natp_FB_Status_enum_;

/* Identifies a function block; nuance_natp_HMI_call_HMI_FB_Abort takes one to say what to abort
 * (nuance_natp_FB_ALL aborts every running activity). */
typedef enum nuance_natp_FB_enum_ {
    nuance_natp_FB_INIT = 0,
    nuance_natp_FB_ADB_CHANGED = 1,
    nuance_natp_FB_ALL = 2,
    nuance_natp_FB_DICTATION_RECOG = 3,
    nuance_natp_FB_DICTATION_STOP = 4,
    nuance_natp_FB_MEDIA_CHANGED = 5,
    nuance_natp_FB_NAVI_CONTEXT_CHANGED = 6,
    nuance_natp_FB_PROMPT_LANGUAGE_CHANGED = 7,
    nuance_natp_FB_PROMPT_PLAY = 8,
    nuance_natp_FB_RECOG_LANGUAGE_CHANGED = 9,
    nuance_natp_FB_RECOG = 10,
    nuance_natp_FB_RECORD_AUDIO = 11,
    nuance_natp_FB_STATIC_VOCAB_CHANGED = 12,
    nuance_natp_FB_EXIT = 13,
    nuance_natp_FB_PROMPT_PAUSE = 14,
    nuance_natp_FB_PROMPT_RESUME = 15,
    nuance_natp_FB_SERVER_VOCAB_CHANGED = 16,
    nuance_natp_FB_PERSISTENCE_WRITE = 17,
    nuance_natp_FB_ABORT = 18,
    nuance_natp_FB_FORCE_32BIT = 0x7fffffff
} nuance_natp_FB_enum_;

/* Outcome of a recognition or dictation. */
typedef enum nuance_natp_Recog_Result_enum_ {
    nuance_natp_RECOG_RESULT_ABORTED = 0,
    nuance_natp_RECOG_RESULT_FAILED = 1,
    nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT = 2,
    nuance_natp_RECOG_RESULT_OK = 3,
    nuance_natp_RECOG_RESULT_OK_NO_OFFBOARD = 4,
    nuance_natp_RECOG_RESULT_REJECTED = 5,
    nuance_natp_RECOG_RESULT_UTTERANCE_TIMEOUT = 6,
    nuance_natp_RECOG_RESULT_FORCE_32BIT = 0x7fffffff
} nuance_natp_Recog_Result_enum_;

/* Signal state reported by the StateSet handler during a recognition. */
typedef enum nuance_natp_Signal_State_enum_ {
    nuance_natp_SIGNAL_STATE_RECOG_END = 0,
    nuance_natp_SIGNAL_STATE_RECOG_START = 1,
    nuance_natp_SIGNAL_STATE_SPEECH_DETECTED = 2,
    nuance_natp_SIGNAL_STATE_FORCE_32BIT = 0x7fffffff
} nuance_natp_Signal_State_enum_;

/* Outcome of a prompt (2 is not used). */
typedef enum nuance_natp_Prompt_Status_enum_ {
    nuance_natp_PROMPT_RESULT_ABORTED = 0,
    nuance_natp_PROMPT_RESULT_FAILED = 1,
    nuance_natp_PROMPT_RESULT_OK = 3,
    nuance_natp_PROMPT_RESULT_FORCE_32BIT = 0x7fffffff
} nuance_natp_Prompt_Status_enum_;

/* What the prompt text of a request is. */
typedef enum nuance_natp_Prompt_Type_enum_ {
    nuance_natp_PROMPT_TYPE_FILE = 0,  /* the text names a prompt file */
    nuance_natp_PROMPT_TYPE_TEXT = 1,  /* the text is spoken */
    nuance_natp_PROMPT_TYPE_AUDIO = 2, /* the text names an audio file */
    nuance_natp_PROMPT_TYPE_FORCE_32BIT = 0x7fffffff
} nuance_natp_Prompt_Type_enum_;

/* Voice domain of a prompt; the server only distinguishes the numbers 0 to 9. */
typedef enum nuance_natp_Prompt_Domain_enum_ {
    nuance_natp_PROMPT_DOMAIN_0 = 0,
    nuance_natp_PROMPT_DOMAIN_1 = 1,
    nuance_natp_PROMPT_DOMAIN_2 = 2,
    nuance_natp_PROMPT_DOMAIN_3 = 3,
    nuance_natp_PROMPT_DOMAIN_DEFAULT = 4,
    nuance_natp_PROMPT_DOMAIN_5 = 5,
    nuance_natp_PROMPT_DOMAIN_6 = 6,
    nuance_natp_PROMPT_DOMAIN_7 = 7,
    nuance_natp_PROMPT_DOMAIN_8 = 8,
    nuance_natp_PROMPT_DOMAIN_9 = 9,
    nuance_natp_PROMPT_DOMAIN_FORCE_32BIT = 0x7fffffff
} nuance_natp_Prompt_Domain_enum_;

/* Kind of dialog a recognition runs in; the system uses 1. */
typedef enum nuance_natp_Dialog_Type_enum_ {
    nuance_natp_DIALOG_TYPE_0 = 0,
    nuance_natp_DIALOG_TYPE_COMMAND = 1,
    nuance_natp_DIALOG_TYPE_FORCE_32BIT = 0x7fffffff
} nuance_natp_Dialog_Type_enum_;

/* Health of the recognizer (Vocon) and the synthesiser (Vocalizer) after a (language) init. */
typedef enum nuance_natp_Vocon_State_enum_ {
    nuance_natp_VOCON_FAILED = 0,
    nuance_natp_VOCON_OK = 1,
    nuance_natp_VOCON_FORCE_32BIT = 0x7fffffff
} nuance_natp_Vocon_State_enum_;

typedef enum nuance_natp_Vocalizer_State_enum_ {
    nuance_natp_VOCALIZER_FAILED = 0,
    nuance_natp_VOCALIZER_OK = 1,
    nuance_natp_VOCALIZER_FORCE_32BIT = 0x7fffffff
} nuance_natp_Vocalizer_State_enum_;

/* What to do with a vocabulary file. */
typedef enum nuance_natp_Update_Action_enum_ {
    nuance_natp_UPDATE_ACTION_FULLUPDATE = 0,
    nuance_natp_UPDATE_ACTION_INCREMENTAL = 1,
    nuance_natp_UPDATE_ACTION_LOAD = 2,
    nuance_natp_UPDATE_ACTION_UNLOAD = 3,
    nuance_natp_UPDATE_ACTION_FORCE_32BIT = 0x7fffffff
} nuance_natp_Update_Action_enum_;

/* Format of a vocabulary file; 0 is the ECO text format. */
typedef enum nuance_natp_File_Type_enum_ {
    nuance_natp_FILE_TYPE_ECO = 0,
    nuance_natp_FILE_TYPE_1 = 1,
    nuance_natp_FILE_TYPE_2 = 2,
    nuance_natp_FILE_TYPE_3 = 3,
    nuance_natp_FILE_TYPE_4 = 4,
    nuance_natp_FILE_TYPE_5 = 5,
    nuance_natp_FILE_TYPE_6 = 6,
    nuance_natp_FILE_TYPE_7 = 7,
    nuance_natp_FILE_TYPE_FORCE_32BIT = 0x7fffffff
} nuance_natp_File_Type_enum_;

typedef enum nuance_natp_Static_Vocab_Type_enum_ {
    nuance_natp_STATIC_VOCAB_3RD_PARTY_KEYWORD = 0,
    nuance_natp_STATIC_VOCAB_APP_MENU = 1,
    nuance_natp_STATIC_VOCAB_APP_NAME = 2,
    nuance_natp_STATIC_VOCAB_CAR_MANUAL_TOPIC = 3,
    nuance_natp_STATIC_VOCAB_CAR_MENU = 4,
    nuance_natp_STATIC_VOCAB_CAR_OUT_OF_ACTION = 5,
    nuance_natp_STATIC_VOCAB_COM_MENU = 6,
    nuance_natp_STATIC_VOCAB_ENT_MEDIA_DEVICES = 7,
    nuance_natp_STATIC_VOCAB_ENT_MENU = 8,
    nuance_natp_STATIC_VOCAB_ENT_PLAYLIST = 9,
    nuance_natp_STATIC_VOCAB_ENT_VIDEO = 10,
    nuance_natp_STATIC_VOCAB_NAV_FINESPEC = 11,
    nuance_natp_STATIC_VOCAB_NAV_MAP_CONTENT = 12,
    nuance_natp_STATIC_VOCAB_NAV_MAP_CONTROL_BAR = 13,
    nuance_natp_STATIC_VOCAB_NAV_MAP_OPTION = 14,
    nuance_natp_STATIC_VOCAB_NAV_MENU = 15,
    nuance_natp_STATIC_VOCAB_NAV_ROUTE_CRITERIA = 16,
    nuance_natp_STATIC_VOCAB_NAV_ROUTE_TYPE = 17,
    nuance_natp_STATIC_VOCAB_NAV_SPLITSCREEN_CONTENT = 18,
    nuance_natp_STATIC_VOCAB_NAV_SPLITSCREEN_MAP_OPTION = 19,
    nuance_natp_STATIC_VOCAB_NAV_TRAFFIC_INFO = 20,
    nuance_natp_STATIC_VOCAB_RADIO_CHANNEL = 21,
    nuance_natp_STATIC_VOCAB_RADIO_GENRE = 22,
    nuance_natp_STATIC_VOCAB_FORCE_32BIT = 0x7fffffff
} nuance_natp_Static_Vocab_Type_enum_;

typedef enum nuance_natp_Nav_Data_Type_enum_ {
    nuance_natp_NAV_COUNTRIES = 0,
    nuance_natp_NAV_LEVEL = 1,
    nuance_natp_NAV_POI_CATEGORY = 2,
    nuance_natp_NAV_STATES = 3,
    nuance_natp_NAV_VDE = 4,
    nuance_natp_NAV_FORCE_32BIT = 0x7fffffff
} nuance_natp_Nav_Data_Type_enum_;

typedef enum nuance_natp_Dyn_Vocab_Type_enum_ {
    nuance_natp_DYN_VOCAB_APP_COMMAND = 0,
    nuance_natp_DYN_VOCAB_APP_NEWS_ARTICLE = 1,
    nuance_natp_DYN_VOCAB_BUSINESSPARTNER = 2,
    nuance_natp_DYN_VOCAB_CAL_MEETING_SUBJECT = 3,
    nuance_natp_DYN_VOCAB_DRIVER = 4,
    nuance_natp_DYN_VOCAB_JOURNEYTYPE = 5,
    nuance_natp_DYN_VOCAB_MES_CORRECTION = 6,
    nuance_natp_DYN_VOCAB_MES_MESSAGE = 7,
    nuance_natp_DYN_VOCAB_NAV_CITY = 8,
    nuance_natp_DYN_VOCAB_NAV_DISTRICT = 9,
    nuance_natp_DYN_VOCAB_NAV_INTERSECTION = 10,
    nuance_natp_DYN_VOCAB_NAV_LEVEL = 11,
    nuance_natp_DYN_VOCAB_NAV_ONESHOT = 12,
    nuance_natp_DYN_VOCAB_NAV_POI_SUBCATEGORY = 13,
    nuance_natp_DYN_VOCAB_NAV_STREET = 14,
    nuance_natp_DYN_VOCAB_NAV_ZIP = 15,
    nuance_natp_DYN_VOCAB_PICKLIST = 16,
    nuance_natp_DYN_VOCAB_TUNER_STATION = 17,
    nuance_natp_DYN_VOCAB_TV_STATION = 18,
    nuance_natp_DYN_VOCAB_FORCE_32BIT = 0x7fffffff
} nuance_natp_Dyn_Vocab_Type_enum_;

/* Grammar rule sets a recognition activates: the numbers 0 to 107. Only the ones the client
 * treats specially are named. */
typedef enum nuance_natp_Intent_Group_enum_ {
    nuance_natp_INTENT_GROUP_COM_OFFICE_DICTATION_RECORDING = 18,
    nuance_natp_INTENT_GROUP_NAV_LEVEL_JAPAN_KOREA_CONTINUE = 43,
    nuance_natp_INTENT_GROUP_NAVIGATION_ADDRESS_CITY = 54,
    nuance_natp_INTENT_GROUP_NAVIGATION_ADDRESS_DISTRICT = 56,
    nuance_natp_INTENT_GROUP_NAVIGATION_ADDRESS_STREET = 60,
    nuance_natp_INTENT_GROUP_NAVIGATION_POI_ONLINE = 76,
    nuance_natp_INTENT_GROUP_THIRDPARTY_SUBDIALOG = 104,
    nuance_natp_INTENT_GROUP_TOPLEVEL = 105,
    nuance_natp_INTENT_GROUP_COUNT = 108,
    nuance_natp_INTENT_GROUP_FORCE_32BIT = 0x7fffffff
} nuance_natp_Intent_Group_enum_;

/* What a value of the navigation full-word filter is. */
typedef enum nuance_natp_Navi_Filter_ID_Type_enum_ {
    nuance_natp_NAVI_FILTER_ID_0 = 0,
    nuance_natp_NAVI_FILTER_ID_1 = 1,
    nuance_natp_NAVI_FILTER_ID_CITY = 2,
    nuance_natp_NAVI_FILTER_ID_DISTRICT = 3,
    nuance_natp_NAVI_FILTER_ID_PROVINCE = 4,
    nuance_natp_NAVI_FILTER_ID_FORCE_32BIT = 0x7fffffff
} nuance_natp_Navi_Filter_ID_Type_enum_;

/* What a value of the media filter is; the server only distinguishes the numbers 0 to 4. */
typedef enum nuance_natp_Media_Filter_ID_Type_enum_ {
    nuance_natp_MEDIA_FILTER_ID_0 = 0,
    nuance_natp_MEDIA_FILTER_ID_1 = 1,
    nuance_natp_MEDIA_FILTER_ID_2 = 2,
    nuance_natp_MEDIA_FILTER_ID_3 = 3,
    nuance_natp_MEDIA_FILTER_ID_4 = 4,
    nuance_natp_MEDIA_FILTER_ID_FORCE_32BIT = 0x7fffffff
} nuance_natp_Media_Filter_ID_Type_enum_;

/* Microphone setup passed to Init. */
typedef enum nuance_natp_Microphone_Setup_enum_ {
    nuance_natp_MICROPHONE_SETUP_ONE = 0,
    nuance_natp_MICROPHONE_SETUP_TWO = 1,
    nuance_natp_MICROPHONE_SETUP_FORCE_32BIT = 0x7fffffff
} nuance_natp_Microphone_Setup_enum_;

/* Radio country passed to Init (as an int); 4 is the rest of the world. */
typedef enum nuance_natp_Radio_Country_enum_ {
    nuance_natp_SYSTEM_RADIO_0 = 0,
    nuance_natp_SYSTEM_RADIO_1 = 1,
    nuance_natp_SYSTEM_RADIO_2 = 2,
    nuance_natp_SYSTEM_RADIO_3 = 3,
    nuance_natp_SYSTEM_RADIO_ROW = 4,
    nuance_natp_SYSTEM_RADIO_FORCE_32BIT = 0x7fffffff
} nuance_natp_Radio_Country_enum_;

/* ---- Handle ------------------------------------------------------------------------------- */

/* Opaque, pointer-sized client handle. */
typedef struct nuance_natp_HMI_client_ *nuance_natp_HMI_handle;

/* ---- Handlers (all run on the library's thread; see the top of this file) ---------------- */

/* The server is ready (after a connect or a server restart). */
typedef void (*nuance_natp_HMI_InitStart_handler)(char *text, void *userData);

/* Answer of Init. installedRecognizerLanguages / installedPrompterLanguages: ISO codes of every
 * language the server has data for. loadedNavigationFiles and the two type arrays: the
 * navigation files and the navigation and static vocabulary types the server has loaded for its
 * current recognizer language. recognizerLanguage / prompterLanguage: ISO codes of the languages
 * the server runs with ("" when none). */
typedef void (*nuance_natp_HMI_InitResult_handler)(
    nuance_natp_FB_Status_enum_ status,
    char *const *installedRecognizerLanguages, int installedRecognizerLanguageCount,
    char *const *installedPrompterLanguages, int installedPrompterLanguageCount,
    char *const *loadedNavigationFiles, int loadedNavigationFileCount,
    const nuance_natp_Nav_Data_Type_enum_ *navigationTypes, int navigationTypeCount,
    const nuance_natp_Static_Vocab_Type_enum_ *staticTypes, int staticTypeCount,
    nuance_natp_Vocon_State_enum_ voconState, nuance_natp_Vocalizer_State_enum_ vocalizerState,
    char *recognizerLanguage, char *prompterLanguage, void *userData);

/* A prompt starts its sentence currentSentence (counted from 1) of sentenceCount. */
typedef void (*nuance_natp_HMI_PromptPlaying_handler)(int sentenceCount, int currentSentence,
                                                      void *userData);

typedef void (*nuance_natp_HMI_PromptResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                     nuance_natp_Prompt_Status_enum_ promptStatus,
                                                     void *userData);

/* Answer of Recog / DictationRecog: the outcome and the result as JSON text. */
typedef void (*nuance_natp_HMI_RecogResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                    nuance_natp_Recog_Result_enum_ result,
                                                    char *json, void *userData);
typedef void (*nuance_natp_HMI_DictationResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                        nuance_natp_Recog_Result_enum_ result,
                                                        char *json, void *userData);

typedef void (*nuance_natp_HMI_StateSet_handler)(nuance_natp_Signal_State_enum_ state,
                                                 void *userData);

typedef void (*nuance_natp_HMI_PromptLanguageResult_handler)(
    nuance_natp_FB_Status_enum_ status, nuance_natp_Vocalizer_State_enum_ vocalizerState,
    void *userData);

/* Answer of RecogLanguageChanged; the arrays mean what they mean in InitResult, for the new
 * language. */
typedef void (*nuance_natp_HMI_RecogLanguageResult_handler)(
    nuance_natp_FB_Status_enum_ status,
    char *const *installedRecognizerLanguages, int installedRecognizerLanguageCount,
    char *const *installedPrompterLanguages, int installedPrompterLanguageCount,
    char *const *loadedNavigationFiles, int loadedNavigationFileCount,
    const nuance_natp_Nav_Data_Type_enum_ *navigationTypes, int navigationTypeCount,
    const nuance_natp_Static_Vocab_Type_enum_ *staticTypes, int staticTypeCount,
    nuance_natp_Vocon_State_enum_ voconState, void *userData);

typedef void (*nuance_natp_HMI_AbortResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                    void *userData);

/* Answer of StaticVocabChanged: the types and actions of the request. */
typedef void (*nuance_natp_HMI_StaticVocabResult_handler)(
    nuance_natp_FB_Status_enum_ status,
    const nuance_natp_Static_Vocab_Type_enum_ *types, int typeCount,
    const nuance_natp_Update_Action_enum_ *actions, int actionCount, void *userData);

/* Answer of NaviContextChanged: the files and types of the request. */
typedef void (*nuance_natp_HMI_NaviContextResult_handler)(
    nuance_natp_FB_Status_enum_ status, char *const *files, int fileCount,
    const nuance_natp_Nav_Data_Type_enum_ *types, int typeCount, void *userData);

/* A fatal error: the connection is lost; nuance_natp_HMI_get_error_message tells why. */
typedef void (*nuance_natp_HMI_fatal_error_handler)(void *userData);

/* Answers of ADBChanged / MediaChanged: the phonetized file's path and the request's action. */
typedef void (*nuance_natp_HMI_ADBResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                  char *fileName,
                                                  nuance_natp_Update_Action_enum_ action,
                                                  void *userData);
typedef void (*nuance_natp_HMI_MediaResult_handler)(nuance_natp_FB_Status_enum_ status,
                                                    char *fileName,
                                                    nuance_natp_Update_Action_enum_ action,
                                                    void *userData);

/* Answer of RecordAudio: the recorded file's path first, then the status. */
typedef void (*nuance_natp_HMI_RecordAudioResult_handler)(char *fileName,
                                                          nuance_natp_FB_Status_enum_ status,
                                                          void *userData);

/* Input level during a recognition, 0 to 100. */
typedef void (*nuance_natp_HMI_SoundLevel_handler)(int level, void *userData);

/* The server asks the client to upload the vocabularies with these ids again. */
typedef void (*nuance_natp_HMI_ForceUpload_handler)(char *const *ids, int count, void *userData);

/* ---- Handle life and connection ------------------------------------------------------------ */

/* A new client handle, null on failure. */
NUANCE_NATP_API nuance_natp_HMI_handle nuance_natp_HMI_create(void);

/* The pointer comes back as the last argument of every handler. */
NUANCE_NATP_API void nuance_natp_HMI_set_user_data(nuance_natp_HMI_handle handle, void *userData);

/* Connects to the server at address (for example "/dev/scp_natp"); non-zero when connected. The
 * server then announces itself with InitStart. */
NUANCE_NATP_API int nuance_natp_HMI_connect(nuance_natp_HMI_handle handle, const char *address);

/* Starts the dialog manager's session; the client calls it once after connecting. The two
 * flags are read, not written; startIndex -1 means the default. Non-zero on success. */
NUANCE_NATP_API int nuance_natp_HMI_gdm_start(nuance_natp_HMI_handle handle, bool *option1,
                                              bool *option2, int startIndex);

/* Text of the last fatal error of the handle ("" when none). Valid until the next fatal error
 * or the handle's destruction. */
NUANCE_NATP_API const char *nuance_natp_HMI_get_error_message(nuance_natp_HMI_handle handle);

/* Closes the connection and frees the handle (see the top of this file on running handlers). */
NUANCE_NATP_API void nuance_natp_HMI_destroy(nuance_natp_HMI_handle handle);

/* ---- Handler registration ----------------------------------------------------------------- */

// Every signal the server calls a client back with, each with its own handler setter.
#define NUANCE_NATP_HMI_SIGNALS(X) \
    X(InitStart) \
    X(InitResult) \
    X(PromptPlaying) \
    X(PromptResult) \
    X(RecogResult) \
    X(DictationResult) \
    X(StateSet) \
    X(PromptLanguageResult) \
    X(RecogLanguageResult) \
    X(AbortResult) \
    X(StaticVocabResult) \
    X(NaviContextResult) \
    X(ADBResult) \
    X(MediaResult) \
    X(RecordAudioResult) \
    X(SoundLevel) \
    X(ForceUpload)

#define NUANCE_NATP_HANDLER_SETTER(Name)                                                          \
    NUANCE_NATP_API void nuance_natp_HMI_set_signal_HMI_##Name##_handler(                         \
        nuance_natp_HMI_handle handle, nuance_natp_HMI_##Name##_handler handler);

NUANCE_NATP_HMI_SIGNALS(NUANCE_NATP_HANDLER_SETTER)

#undef NUANCE_NATP_HANDLER_SETTER

NUANCE_NATP_API void nuance_natp_HMI_set_fatal_error_handler(
    nuance_natp_HMI_handle handle, nuance_natp_HMI_fatal_error_handler handler);

/* ---- Function blocks ---------------------------------------------------------------------- */

// Every function block, each with its nuance_natp_HMI_call_HMI_FB_<name> below; the simulator
// numbers them in this order.
#define NUANCE_NATP_HMI_FUNCTION_BLOCKS(X) \
    X(Init) \
    X(Exit) \
    X(RecogLanguageChanged) \
    X(PromptLanguageChanged) \
    X(Recog) \
    X(DictationRecog) \
    X(DictationStop) \
    X(RecordAudio) \
    X(PromptPlay) \
    X(PromptPause) \
    X(PromptResume) \
    X(Abort) \
    X(ADBChanged) \
    X(MediaChanged) \
    X(StaticVocabChanged) \
    X(NaviContextChanged) \
    X(ServerVocabChanged) \
    X(PersistenceWrite)

/* ---- Function blocks: initialisation, languages, exit ------------------------------------- */

/* mode: the client passes 1. offboardAddress: URL of the online server ("" for none).
 * soundPath: sound file the server plays as its acknowledgement tone. radioCountry: a
 * nuance_natp_Radio_Country_enum_ value. Answered by InitResult. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_Init(
    nuance_natp_HMI_handle handle, int mode, nuance_natp_Microphone_Setup_enum_ microphoneSetup,
    const char *offboardAddress, const char *soundPath, int radioCountry,
    nuance_natp_FB_Status_enum_ *status);

/* Ends the session; status only. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_Exit(nuance_natp_HMI_handle handle,
                                                      nuance_natp_FB_Status_enum_ *status);

/* Answered by RecogLanguageResult / PromptLanguageResult. A language the server has no data
 * for is answered with FAILED (and VOCON_FAILED / VOCALIZER_FAILED); the server keeps its
 * previous language then. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(
    nuance_natp_HMI_handle handle, const char *isoCode, nuance_natp_FB_Status_enum_ *status);
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(
    nuance_natp_HMI_handle handle, const char *isoCode, nuance_natp_FB_Status_enum_ *status);

/* ---- Function blocks: recognition, dictation, recording, prompts, abort ------------------- */

/* A recognition. The dynamic vocabularies are given as parallel arrays (paths, types, file
 * types), as are the media filter (ids, values) and the navigation full-word filter (ids,
 * values). gpsCoordinates: "latitude,longitude" in degrees, or "" (never null).
 * offboardUserId: hexadecimal text. mode: the client passes 1. The server reports the signal
 * states RECOG_START, SPEECH_DETECTED and RECOG_END through StateSet and then answers with
 * RecogResult. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_Recog(
    nuance_natp_HMI_handle handle, nuance_natp_Dialog_Type_enum_ dialogType, int nluEnabled,
    const char *currentCity,
    char *const *dynamicVocabularyPaths, int dynamicVocabularyPathCount,
    const nuance_natp_Dyn_Vocab_Type_enum_ *dynamicVocabularyTypes,
    int dynamicVocabularyTypeCount,
    const nuance_natp_File_Type_enum_ *dynamicVocabularyFileTypes,
    int dynamicVocabularyFileTypeCount,
    const char *promptText, nuance_natp_Prompt_Type_enum_ promptType, int hybridEnabled,
    const nuance_natp_Intent_Group_enum_ *intentGroups, int intentGroupCount,
    const char *gpsCoordinates,
    const nuance_natp_Media_Filter_ID_Type_enum_ *mediaFilterIds, int mediaFilterIdCount,
    char *const *mediaFilterValues, int mediaFilterValueCount,
    const char *offboardUserId, int mode, int bargeInEnabled,
    const nuance_natp_Navi_Filter_ID_Type_enum_ *naviFilterIds, int naviFilterIdCount,
    char *const *naviFilterValues, int naviFilterValueCount,
    nuance_natp_FB_Status_enum_ *status);

/* A dictation in the language isoCode; answered by DictationResult. mode: the client passes 1. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_DictationRecog(
    nuance_natp_HMI_handle handle, const char *isoCode, const char *promptText,
    nuance_natp_Prompt_Type_enum_ promptType, const char *offboardUserId, int mode,
    int bargeInEnabled, nuance_natp_FB_Status_enum_ *status);

/* Ends the running dictation's listening; status only (the dictation's result follows). */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_DictationStop(
    nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_ *status);

/* Records audio into filePath; answered by RecordAudioResult with the recorded file's path. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_RecordAudio(
    nuance_natp_HMI_handle handle, const char *filePath, const char *promptText,
    nuance_natp_Prompt_Type_enum_ promptType, int bargeInEnabled,
    nuance_natp_FB_Status_enum_ *status);

/* Plays a prompt. A text is split into sentences at '.', '!' and '?'; PromptPlaying comes at
 * the start of every sentence, PromptResult at the end. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_PromptPlay(
    nuance_natp_HMI_handle handle, const char *text, nuance_natp_Prompt_Type_enum_ type,
    nuance_natp_Prompt_Domain_enum_ domain, nuance_natp_FB_Status_enum_ *status);

/* Pause and resume the running prompt; resuming skips skipSentenceCount sentences. Status only. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_PromptPause(
    nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_ *status);
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_PromptResume(
    nuance_natp_HMI_handle handle, int skipSentenceCount, nuance_natp_FB_Status_enum_ *status);

/* Aborts the running activity of kind fb (nuance_natp_FB_ALL: every activity). Answered by
 * AbortResult, followed by each aborted activity's own result with status ABORTED. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_Abort(nuance_natp_HMI_handle handle,
                                                       nuance_natp_FB_enum_ fb,
                                                       nuance_natp_FB_Status_enum_ *status);

/* ---- Function blocks: vocabularies and persistence ---------------------------------------- */

/* Phonetizes an address book / a media library: name is the file's base name. Answered by
 * ADBResult / MediaResult. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_ADBChanged(
    nuance_natp_HMI_handle handle, const char *name, const char *filePath,
    nuance_natp_Update_Action_enum_ action, nuance_natp_FB_Status_enum_ *status);
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_MediaChanged(
    nuance_natp_HMI_handle handle, const char *name, const char *filePath,
    nuance_natp_Update_Action_enum_ action, nuance_natp_FB_Status_enum_ *status);

/* Loads or unloads static vocabulary files (parallel arrays). Answered by StaticVocabResult. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(
    nuance_natp_HMI_handle handle, char *const *paths, int pathCount,
    const nuance_natp_Static_Vocab_Type_enum_ *types, int typeCount,
    const nuance_natp_Update_Action_enum_ *actions, int actionCount,
    nuance_natp_FB_Status_enum_ *status);

/* Loads navigation vocabulary files (parallel arrays) and/or sets the one-shot filter (cityId,
 * provinceId; null when not part of the request). filterMode: the client passes 0. Answered by
 * NaviContextResult. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_NaviContextChanged(
    nuance_natp_HMI_handle handle, int filterMode, const char *cityId, const char *provinceId,
    char *const *paths, int pathCount, const nuance_natp_Nav_Data_Type_enum_ *types,
    int typeCount, const nuance_natp_File_Type_enum_ *fileTypes, int fileTypeCount,
    const nuance_natp_Update_Action_enum_ *actions, int actionCount,
    nuance_natp_FB_Status_enum_ *status);

/* Activates the server-side phone books: phone-book ids and their checksums. Status only. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_ServerVocabChanged(
    nuance_natp_HMI_handle handle, char *const *ids, int idCount, char *const *checksums,
    int checksumCount, nuance_natp_FB_Status_enum_ *status);

/* Makes the server write its persistent data; synchronous, status only. */
NUANCE_NATP_API void nuance_natp_HMI_call_HMI_FB_PersistenceWrite(
    nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_ *status);

#ifdef __cplusplus
}
#endif

#endif /* NUANCE_NATP_API_H */
