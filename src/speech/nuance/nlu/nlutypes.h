#pragma once

// Glue between the speech vendor's C interface and the rest of the speech client: short names for
// the vendor's enumerations, the vocabulary and filter containers that keep Qt byte arrays next to
// the raw char* arrays the vendor calls take, and the platform-to-vendor conversion tables.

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

typedef nuance_natp_FB_Status_enum_ NluStatus;
typedef nuance_natp_Signal_State_enum_ NluState;
typedef nuance_natp_Recog_Result_enum_ NluRecognizerError;
typedef nuance_natp_Prompt_Status_enum_ NluPrompterStatus;
typedef nuance_natp_Update_Action_enum_ NluUpdateAction;
typedef nuance_natp_Static_Vocab_Type_enum_ NluStaticVocabularyType;
typedef nuance_natp_Nav_Data_Type_enum_ NluNavigationVocabularyType;
typedef nuance_natp_Vocon_State_enum_ NluVoconState;
typedef nuance_natp_Vocalizer_State_enum_ NluVocalizerState;
typedef nuance_natp_FB_enum_ NluType;
typedef nuance_natp_Prompt_Domain_enum_ NluPrompterDomain;
typedef nuance_natp_Prompt_Type_enum_ NluPrompterType;
typedef nuance_natp_Dialog_Type_enum_ NluDialogType;
typedef nuance_natp_Intent_Group_enum_ NluIntentGroup;
typedef nuance_natp_Microphone_Setup_enum_ NluMictophoneSetup; // (sic) the name callers know
typedef char* NluString;

// One vocabulary file to be loaded into the engine.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVSPEECH_EXPORT VocabularyData
{
    QByteArray filePath;
    int type = 0;         // vendor vocabulary type (static or navigation), already converted
    int fileType = 0;     // platform FileType, converted when the batch is sent
    int updateAction = 0; // platform UpdateAction, converted when the batch is sent
    QByteArray checksum;  // lower-case hex MD5 of the content, empty until filled
};

KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, const VocabularyData& data);

// A batch of vocabulary files that a back end loads with one engine call.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVSPEECH_EXPORT VocabularyDataFile
{
    int state = 0; // 0 new, 1 queued again, 2 with the engine
    bool fullUpdateRetried = false;
    QVector<VocabularyData> entries;

    void append(int type, const QByteArray& path, FileType fileType, UpdateAction action);
    // Keeps fullUpdateRetried: a batch re-queued with full updates stays marked.
    void clear();
};

// Files in the shape of the engine's vocabulary calls: parallel vectors, element i of each
// describing file i; pathPointers[i] points at the bytes of paths[i].
// Owned by the back end that fills it; used in the speech service's thread.
class KOVSPEECH_EXPORT NluVocabulariesData
{
public:
    QVector<QByteArray> paths;
    QVector<char*> pathPointers;
    QVector<nuance_natp_File_Type_enum_> fileTypes;
    QVector<nuance_natp_Update_Action_enum_> updateActions;

    NluVocabulariesData() = default;
    NluVocabulariesData(const NluVocabulariesData&) = default;
    // Copies the pointer views as they are: they point at byte buffers this object now shares
    // with the source and so keeps alive, valid while this object does not change its paths.
    NluVocabulariesData& operator=(const NluVocabulariesData&) = default;

    int size() const { return paths.size(); }
    void add(const QByteArray& path, nuance_natp_File_Type_enum_ fileType,
             nuance_natp_Update_Action_enum_ action);
    bool contains(const QByteArray& path) const;
    // index must be valid.
    void remove(int index);
    virtual void clear();

protected:
    // Points pathPointers at this object's own copy of every path.
    void rebuildPathPointers();
};

// The files of one kind of vocabulary, with the engine's type of each file.
// Owned by the back end that fills it; used in the speech service's thread.
template <typename T>
class NluVocabularies : public NluVocabulariesData
{
public:
    QVector<T> types;

    NluVocabularies() = default;
    NluVocabularies(const NluVocabularies& other)
        : NluVocabulariesData()
    {
        paths = other.paths;
        fileTypes = other.fileTypes;
        types = other.types;
        updateActions = other.updateActions;
        rebuildPathPointers();
    }
    NluVocabularies& operator=(const NluVocabularies&) = default;

    void append(T type, const QByteArray& path, nuance_natp_File_Type_enum_ fileType,
                nuance_natp_Update_Action_enum_ action)
    {
        types.append(type);
        add(path, fileType, action);
    }

    // Removes every file of that type, keeping the order of the others.
    void remove(T type)
    {
        for (int index = size() - 1; index >= 0; --index) {
            if (index < types.size() && types.at(index) == type) {
                types.remove(index);
                NluVocabulariesData::remove(index);
            }
        }
    }

    bool contains(T type) const { return types.contains(type); }
    using NluVocabulariesData::contains;

    void clear() override
    {
        types.clear();
        NluVocabulariesData::clear();
    }
};

typedef NluVocabularies<nuance_natp_Dyn_Vocab_Type_enum_> NluDynamicVocabularies;
typedef NluVocabularies<nuance_natp_Static_Vocab_Type_enum_> NluStaticVocabularies;
typedef NluVocabularies<nuance_natp_Nav_Data_Type_enum_> NluNavigationVocabularies;

// The navigation full-word filter handed to a recognition.
// Kept by the speech service; used in its thread.
struct KOVSPEECH_EXPORT NluNavigationFilter
{
    QVector<QByteArray> values;
    QVector<char*> valuePointers;
    QVector<nuance_natp_Navi_Filter_ID_Type_enum_> ids;

    void append(const QByteArray& value, const nuance_natp_Navi_Filter_ID_Type_enum_& id);
    void clear();
};

// The media filter handed to a recognition. Kept by the speech service; used in its thread.
struct KOVSPEECH_EXPORT NluMediaFilter
{
    QVector<QByteArray> values;
    QVector<char*> valuePointers;
    QVector<nuance_natp_Media_Filter_ID_Type_enum_> ids;

    void append(const QByteArray& value, const nuance_natp_Media_Filter_ID_Type_enum_& id);
    void clear();
};

// Platform-to-vendor conversion tables, filled at library load and read-only afterwards.
// A key missing from a table reads as the vendor value 0.
namespace NluTypes {
KOVSPEECH_EXPORT extern const QHash<int, nuance_natp_Media_Filter_ID_Type_enum_> mediaFilterTypes;
// Several values per key; values() lists the most recently inserted first.
KOVSPEECH_EXPORT extern const QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_> naviFilterTypes;
KOVSPEECH_EXPORT extern const QHash<FileType, nuance_natp_File_Type_enum_> fileTypes;
KOVSPEECH_EXPORT extern const QHash<UpdateAction, nuance_natp_Update_Action_enum_> updateActions;
KOVSPEECH_EXPORT extern const QHash<StaticVocabularyType, nuance_natp_Static_Vocab_Type_enum_> staticVocabularyTypes;
KOVSPEECH_EXPORT extern const QHash<NavigationVocabularyType, nuance_natp_Nav_Data_Type_enum_> navigationVocabularyTpes;
KOVSPEECH_EXPORT extern const QHash<DynamicVocabularyType, nuance_natp_Dyn_Vocab_Type_enum_> dynamicVocabularyTypes;
KOVSPEECH_EXPORT extern const QHash<DynamicVocabularyType, QString> stringToDynamicVocabularyTypes;
} // namespace NluTypes

KOVSPEECH_EXPORT NluPrompterType promptModeToNluType(const PromptMode& mode);
KOVSPEECH_EXPORT NluPrompterDomain promptContextToNluDomain(const PromptContext& context);

// Debug output of the vendor values, with the vendor's enumerator names.
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluStatus value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluRecognizerError value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluState value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluPrompterStatus value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluVoconState value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluVocalizerState value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluUpdateAction value);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluNavigationVocabularyType value);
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
