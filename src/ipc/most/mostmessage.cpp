/*
 * Implements equality for message headers and the debug output of the MOST value types. Each debug
 * operator saves the stream's formatting, switches to unspaced, unquoted output and writes one
 * brace-enclosed record. Printing a message calls the header's operator for the nested part.
 */
#include "ipc/most/mostmessage.h"

#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostmessageheader.h"
#include "ipc/most/senderhandle.h"

#include <QDebug>

namespace {

// Pads with zeros to at least `digits` and never truncates: hex(0x1A, 4) gives "001A". toUpper()
// is needed because arg() writes hex letters in lower case.
QString hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool MostMessageHeader::operator==(const MostMessageHeader& other) const
{
    return functionBlockId == other.functionBlockId && instanceId == other.instanceId
        && functionId == other.functionId && operationType == other.operationType
        && sourceDeviceId == other.sourceDeviceId && targetDeviceId == other.targetDeviceId;
}

QDebug operator<<(QDebug debug, const MostMessageHeader& header)
{
    // Restores the caller's spacing and quoting on return; without it nospace() and noquote()
    // would leak into whatever is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "MostMessageHeader { functionBlockId: "
                              << hex(header.functionBlockId, 2)
                              << ", instanceId: " << hex(header.instanceId, 2)
                              << ", functionId: " << hex(header.functionId, 4)
                              << ", operationType: " << hex(header.operationType, 2)
                              << ", sourceDeviceId: " << hex(header.sourceDeviceId, 4)
                              << ", targetDeviceId: " << hex(header.targetDeviceId, 4) << " }";
    return debug;
}

QDebug operator<<(QDebug debug, const MostMessage& message)
{
    QDebugStateSaver saver(debug);
    // The nested header operator restores the state it found, so nospace and noquote still hold
    // for the payload. toHex() gives lower-case digits, unlike the header's fields.
    debug.nospace().noquote() << "MostMessage { header: " << message.header << ", data: \""
                              << message.data.toHex() << "\" }";
    return debug;
}

QDebug operator<<(QDebug debug, const SenderHandle& handle)
{
    QDebugStateSaver saver(debug);
    // Unpadded lower-case hex without a prefix: handle 0x0A prints as "a".
    debug.nospace().noquote() << "SenderHandle{handle=" << QString::number(handle.handle, 16)
                              << ", valid=" << (handle.valid ? "true" : "false") << "}";
    return debug;
}

QDebug operator<<(QDebug debug, const MostClassifiedStream& stream)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "MostClassifiedStream { mediaType: " << stream.mediaType
                              << ", data: \"" << stream.data.toHex() << "\" }";
    return debug;
}
