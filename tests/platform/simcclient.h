#pragma once
/* A C client of the simulated speech server's interface, for the tests: each call passes its
 * enumerations as the ints given. */
#include "nuanceapi/nuance_natp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

void kovSimCallInit(nuance_natp_HMI_handle handle, int microphoneSetup, int* status);
void kovSimCallRecog(nuance_natp_HMI_handle handle, int dialogType, int promptType, const int* groups,
                     int groupCount, int* status);
void kovSimCallPromptPlay(nuance_natp_HMI_handle handle, int type, int domain, int* status);
void kovSimCallAbort(nuance_natp_HMI_handle handle, int fb, int* status);
void kovSimCallMediaChanged(nuance_natp_HMI_handle handle, int action, int* status);
void kovSimCallNaviContextChanged(nuance_natp_HMI_handle handle, const int* types, const int* fileTypes,
                                  const int* actions, int* status);
/* gdm_start with both flags holding that byte (C leaves a flag's other values to the client). */
int kovSimCallGdmStart(nuance_natp_HMI_handle handle, unsigned char flagByte);

#ifdef __cplusplus
}
#endif
