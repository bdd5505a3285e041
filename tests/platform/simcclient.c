/* Calls of the C interface as a C client makes them: any int where an enumeration is, as C allows. */
#include "simcclient.h"

#include <string.h>

/* The int behind status is handed over as if it were the enumeration, so the cast relies on both
   having the same size. The caller reads the answer from its own int once the call returns. */
void kovSimCallInit(nuance_natp_HMI_handle handle, int microphoneSetup, int* status)
{
    nuance_natp_HMI_call_HMI_FB_Init(handle, 0, microphoneSetup, "", "", 0, (nuance_natp_FB_Status_enum_*)status);
}

/* groups must hold groupCount ints; they are read in place as an array of the enumeration, with no
   copy made here. */
void kovSimCallRecog(nuance_natp_HMI_handle handle, int dialogType, int promptType, const int* groups,
                     int groupCount, int* status)
{
    nuance_natp_HMI_call_HMI_FB_Recog(handle, dialogType, 1, "", 0, 0, 0, 0, 0, 0, "", promptType, 0,
                                      (const nuance_natp_Intent_Group_enum_*)groups, groupCount, "", 0, 0, 0, 0,
                                      "", 1, 1, 0, 0, 0, 0, (nuance_natp_FB_Status_enum_*)status);
}

void kovSimCallPromptPlay(nuance_natp_HMI_handle handle, int type, int domain, int* status)
{
    nuance_natp_HMI_call_HMI_FB_PromptPlay(handle, "Hello.", type, domain, (nuance_natp_FB_Status_enum_*)status);
}

void kovSimCallAbort(nuance_natp_HMI_handle handle, int fb, int* status)
{
    nuance_natp_HMI_call_HMI_FB_Abort(handle, fb, (nuance_natp_FB_Status_enum_*)status);
}

void kovSimCallMediaChanged(nuance_natp_HMI_handle handle, int action, int* status)
{
    nuance_natp_HMI_call_HMI_FB_MediaChanged(handle, "media", "/tmp/media.eco", action,
                                             (nuance_natp_FB_Status_enum_*)status);
}

void kovSimCallNaviContextChanged(nuance_natp_HMI_handle handle, const int* types, const int* fileTypes,
                                  const int* actions, int* status)
{
    /* The path is a local array because the interface takes pointers to writable characters, which
       a string literal does not offer. Both arrays live until this function returns. */
    char path[] = "/tmp/navi.eco";
    char* paths[] = {path};
    nuance_natp_HMI_call_HMI_FB_NaviContextChanged(handle, 0, "", "", paths, 1,
                                                   (const nuance_natp_Nav_Data_Type_enum_*)types, 1,
                                                   (const nuance_natp_File_Type_enum_*)fileTypes, 1,
                                                   (const nuance_natp_Update_Action_enum_*)actions, 1,
                                                   (nuance_natp_FB_Status_enum_*)status);
}

int kovSimCallGdmStart(nuance_natp_HMI_handle handle, unsigned char flagByte)
{
    bool flag;
    /* Copying the byte keeps its value: with flagByte 2, a plain assignment to a bool would store
       1. Both parameters of the call below then point to this one flag. */
    memcpy(&flag, &flagByte, 1);
    return nuance_natp_HMI_gdm_start(handle, &flag, &flag, 0);
}
