#pragma once

/// \file
/// Glue between the speech vendor's C interface and the rest of the speech client: short names for
/// the vendor's enumerations, the vocabulary and filter containers that keep Qt byte arrays next to
/// the raw char* arrays the vendor calls take, and the platform-to-vendor conversion tables.
/// \ingroup kov_speech

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluplatformtypes.h"

#include "core/promptdata.h"

#include "nuanceapi/nuance_natp_api.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMultiHash>
#include <QString>
#include <QVector>

/// The vendor's status of a request or result; only nuance_natp_FB_STATUS_OK (4) counts as success.
typedef nuance_natp_FB_Status_enum_ NluStatus;
/// The server's signal state during a recognition (recognition started, speech detected, recognition ended).
typedef nuance_natp_Signal_State_enum_ NluState;
/// The vendor's outcome of a recognition or dictation (see RecognizerResultParser::Outcome).
typedef nuance_natp_Recog_Result_enum_ NluRecognizerError;
/// The vendor's outcome of a prompt (aborted, failed, OK).
typedef nuance_natp_Prompt_Status_enum_ NluPrompterStatus;
/// The vendor's update action of a vocabulary file (full update, incremental, load, unload).
typedef nuance_natp_Update_Action_enum_ NluUpdateAction;
/// The vendor's static vocabulary type.
typedef nuance_natp_Static_Vocab_Type_enum_ NluStaticVocabularyType;
/// The vendor's navigation vocabulary type.
typedef nuance_natp_Nav_Data_Type_enum_ NluNavigationVocabularyType;
/// The state of the server's recognizer engine after initialisation or a language change (failed, OK).
typedef nuance_natp_Vocon_State_enum_ NluVoconState;
/// The state of the server's speech synthesiser after initialisation or a language change (failed, OK).
typedef nuance_natp_Vocalizer_State_enum_ NluVocalizerState;
/// The vendor's kind of request (function block), as an abort names the activity it ended.
typedef nuance_natp_FB_enum_ NluType;
/// The vendor's prompt domain.
typedef nuance_natp_Prompt_Domain_enum_ NluPrompterDomain;
/// The vendor's prompt type (file, text or audio prompt).
typedef nuance_natp_Prompt_Type_enum_ NluPrompterType;
/// The vendor's dialog type of a recognition.
typedef nuance_natp_Dialog_Type_enum_ NluDialogType;
/// The vendor's intent group value (the engine value of a dialog-catalogue intent group).
typedef nuance_natp_Intent_Group_enum_ NluIntentGroup;
/// The vendor's microphone setup (the alias is spelt so).
typedef nuance_natp_Microphone_Setup_enum_ NluMictophoneSetup; // (sic) the name callers know
/// A text as the vendor's calls take it.
typedef char* NluString;

/// One vocabulary file to be loaded into the engine.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
struct KOVSPEECH_EXPORT VocabularyData
{
    QByteArray filePath; ///< The file's path.
    int type = 0;         ///< Vendor vocabulary type (static or navigation), already converted.
    int fileType = 0;     ///< Platform FileType, converted when the batch is sent.
    int updateAction = 0; ///< Platform UpdateAction, converted when the batch is sent.
    QByteArray checksum;  ///< Lower-case hex MD5 of the content, empty until filled.
};

/// Writes the path in quotes, the type and the file type (not the action or checksum).
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, const VocabularyData& data);

/// A batch of vocabulary files that a back end loads with one engine call.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
struct KOVSPEECH_EXPORT VocabularyDataFile
{
    int state = 0; ///< 0 new, 1 queued again, 2 with the engine.
    bool fullUpdateRetried = false; ///< The batch was queued again with full updates after a failure.
    QVector<VocabularyData> entries; ///< The files, in loading order.

    /// Appends a file (no checksum yet).
    void append(int type, const QByteArray& path, FileType fileType, UpdateAction action);
    /// Empties the batch and sets its state to 0.
    ///
    /// Keeps fullUpdateRetried: a batch re-queued with full updates stays marked.
    void clear();
};

/// Files in the shape of the engine's vocabulary calls: parallel vectors, element i of each
/// describing file i; pathPointers[i] points at the bytes of paths[i].
/// Owned by the back end that fills it; used in the speech service's thread.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT NluVocabulariesData
{
public:
    QVector<QByteArray> paths; ///< The files' paths.
    QVector<char*> pathPointers; ///< For each path, a pointer to its bytes (what the engine's calls take).
    QVector<nuance_natp_File_Type_enum_> fileTypes; ///< The vendor file type of each file.
    QVector<nuance_natp_Update_Action_enum_> updateActions; ///< The vendor update action of each file.

    /// No files.
    NluVocabulariesData() = default;
    /// Copies the vectors; the pointers point at the byte buffers both objects then share.
    NluVocabulariesData(const NluVocabulariesData&) = default;
    /// Virtual: the typed collections derive from it and override clear(), and a collection
    /// handed around as a meta type is destroyed through whatever type holds it.
    virtual ~NluVocabulariesData() = default;
    /// Copies the pointer views as they are: they point at byte buffers this object now shares
    /// with the source and so keeps alive, valid while this object does not change its paths.
    NluVocabulariesData& operator=(const NluVocabulariesData&) = default;

    /// The number of files.
    int size() const { return paths.size(); }
    /// Appends a file; its pointer refers to bytes this object alone holds.
    void add(const QByteArray& path, nuance_natp_File_Type_enum_ fileType,
             nuance_natp_Update_Action_enum_ action);
    /// Whether a file of that path is held.
    bool contains(const QByteArray& path) const;
    /// Removes file `index` from every vector; index must be valid.
    void remove(int index);
    /// Removes every file.
    virtual void clear();

protected:
    /// Points pathPointers at this object's own copy of every path.
    void rebuildPathPointers();
};

/// The files of one kind of vocabulary, with the engine's type of each file.
/// Owned by the back end that fills it; used in the speech service's thread.
template <typename T>
class NluVocabularies : public NluVocabulariesData
{
public:
    QVector<T> types; ///< The engine's vocabulary type of each file.

    /// No files.
    NluVocabularies() = default;
    /// A copy whose pointers refer to its own copy of every path.
    NluVocabularies(const NluVocabularies& other)
        : NluVocabulariesData()
    {
        paths = other.paths;
        fileTypes = other.fileTypes;
        types = other.types;
        updateActions = other.updateActions;
        rebuildPathPointers();
    }
    /// Copies the vectors as NluVocabulariesData's assignment does.
    NluVocabularies& operator=(const NluVocabularies&) = default;

    /// Appends a file of the given engine type.
    void append(T type, const QByteArray& path, nuance_natp_File_Type_enum_ fileType,
                nuance_natp_Update_Action_enum_ action)
    {
        types.append(type);
        add(path, fileType, action);
    }

    /// Removes every file of that type, keeping the order of the others.
    void remove(T type)
    {
        for (int index = size() - 1; index >= 0; --index) {
            if (index < types.size() && types.at(index) == type) {
                types.remove(index);
                NluVocabulariesData::remove(index);
            }
        }
    }

    /// Whether a file of that engine type is held.
    bool contains(T type) const { return types.contains(type); }
    using NluVocabulariesData::contains;

    /// Removes every file and type.
    void clear() override
    {
        types.clear();
        NluVocabulariesData::clear();
    }
};

/// The engine's dynamic vocabularies of a recognition.
typedef NluVocabularies<nuance_natp_Dyn_Vocab_Type_enum_> NluDynamicVocabularies;
/// The engine's static vocabularies to load.
typedef NluVocabularies<nuance_natp_Static_Vocab_Type_enum_> NluStaticVocabularies;
/// The engine's navigation vocabularies to load.
typedef NluVocabularies<nuance_natp_Nav_Data_Type_enum_> NluNavigationVocabularies;

/// The navigation full-word filter handed to a recognition.
/// Kept by the speech service; used in its thread.
/// \ingroup kov_speech
struct KOVSPEECH_EXPORT NluNavigationFilter
{
    QVector<QByteArray> values; ///< The filter values.
    QVector<char*> valuePointers; ///< For each value, a pointer to its bytes (what the engine's call takes).
    QVector<nuance_natp_Navi_Filter_ID_Type_enum_> ids; ///< The vendor filter type of each value.

    /// Appends a value of the given filter type.
    void append(const QByteArray& value, const nuance_natp_Navi_Filter_ID_Type_enum_& id);
    /// Removes every value.
    void clear();
};

/// The media filter handed to a recognition. Kept by the speech service; used in its thread.
/// \ingroup kov_speech
struct KOVSPEECH_EXPORT NluMediaFilter
{
    QVector<QByteArray> values; ///< The filter values (media ids as decimal text).
    QVector<char*> valuePointers; ///< For each value, a pointer to its bytes (what the engine's call takes).
    QVector<nuance_natp_Media_Filter_ID_Type_enum_> ids; ///< The vendor filter type of each value.

    /// Appends a value of the given filter type.
    void append(const QByteArray& value, const nuance_natp_Media_Filter_ID_Type_enum_& id);
    /// Removes every value.
    void clear();
};

/// Platform-to-vendor conversion tables, filled at library load and never destroyed (any thread may
/// read them at any time, also while the process exits).
/// A key missing from a table reads as the vendor value 0.
/// \ingroup kov_speech
namespace NluTypes {
/// Recognizer::MediaFilterType (0..4) -> the vendor's media filter type (the same numbers).
KOVSPEECH_EXPORT extern const QHash<int, nuance_natp_Media_Filter_ID_Type_enum_>& mediaFilterTypes;
/// Navigation selection criterion -> the vendor's navigation filter types.
///
/// Several values per key; values() lists the most recently inserted first.
KOVSPEECH_EXPORT extern const QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_>& naviFilterTypes;
/// FileType -> the vendor's file type (the same numbers, 0..7).
KOVSPEECH_EXPORT extern const QHash<FileType, nuance_natp_File_Type_enum_>& fileTypes;
/// UpdateAction -> the vendor's update action (the same numbers, 0..3).
KOVSPEECH_EXPORT extern const QHash<UpdateAction, nuance_natp_Update_Action_enum_>& updateActions;
/// StaticVocabularyType -> the vendor's static vocabulary type (StaticVocabulary_None has no entry).
KOVSPEECH_EXPORT extern const QHash<StaticVocabularyType, nuance_natp_Static_Vocab_Type_enum_>& staticVocabularyTypes;
/// NavigationVocabularyType -> the vendor's navigation vocabulary type (the name is spelt so).
KOVSPEECH_EXPORT extern const QHash<NavigationVocabularyType, nuance_natp_Nav_Data_Type_enum_>& navigationVocabularyTpes;
/// DynamicVocabularyType -> the vendor's dynamic vocabulary type.
KOVSPEECH_EXPORT extern const QHash<DynamicVocabularyType, nuance_natp_Dyn_Vocab_Type_enum_>& dynamicVocabularyTypes;
/// DynamicVocabularyType -> the vendor's name of it ("DYN_VOCAB_PICKLIST", ...).
KOVSPEECH_EXPORT extern const QHash<DynamicVocabularyType, QString>& stringToDynamicVocabularyTypes;
} // namespace NluTypes

/// The vendor's prompt type of a prompt mode: file 0, text 1, audio 2 (any other mode: text).
KOVSPEECH_EXPORT NluPrompterType promptModeToNluType(const PromptMode& mode);
/// The vendor's prompt domain of a prompt context (contexts below 3 or above 19: domain 4).
KOVSPEECH_EXPORT NluPrompterDomain promptContextToNluDomain(const PromptContext& context);

// Debug output of the vendor values, with the vendor's enumerator names.
/// Writes "NluStatus { " and the vendor's enumerator name ("Unknown" for other values) and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluStatus value);
/// Writes "NluRecognizerError { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluRecognizerError value);
/// Writes "NluState { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluState value);
/// Writes "NluPrompterStatus { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluPrompterStatus value);
/// Writes "NluVoconState { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluVoconState value);
/// Writes "NluVocalizerState { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluVocalizerState value);
/// Writes "NluUpdateAction { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluUpdateAction value);
/// Writes "NluNavigationVocabularyType { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluNavigationVocabularyType value);
/// Writes "NluStaticVocabularyType { " and the vendor's enumerator name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluStaticVocabularyType value);

Q_DECLARE_METATYPE(NluString)
Q_DECLARE_METATYPE(NluStatus)
Q_DECLARE_METATYPE(NluState)
Q_DECLARE_METATYPE(NluRecognizerError)
Q_DECLARE_METATYPE(NluPrompterStatus)
Q_DECLARE_METATYPE(NluUpdateAction)
Q_DECLARE_METATYPE(NluNavigationVocabularyType)
Q_DECLARE_METATYPE(NluStaticVocabularyType)
Q_DECLARE_METATYPE(NluVoconState)
Q_DECLARE_METATYPE(NluVocalizerState)
Q_DECLARE_METATYPE(NluType)
Q_DECLARE_METATYPE(NluPrompterDomain)
Q_DECLARE_METATYPE(NluPrompterType)
Q_DECLARE_METATYPE(NluDialogType)
Q_DECLARE_METATYPE(NluIntentGroup)
