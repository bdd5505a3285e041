// The coding query, as a host reads the vehicle's coding (plain C functions).
#include "hostcalls.h"

#include <coding/codingquery.h>

#include <QDebug>

void codingCalls()
{
    uint32_t variant = 0;
    if (get_coding(QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT, &variant) == 1)
        qInfo() << "speech dialog variant" << variant;
    char vin[QUISP_VIN_LENGTH] = {};
    if (get_long_vin(vin) == 1)
        qInfo() << QByteArray(vin, int(sizeof vin));
    for (uint32_t index = 0; index < QUISP_CODING_FLAG_COUNT; ++index)
        qInfo() << Qt::hex << flagToId(index);
}
