/*
 * Registers Call and its list with Qt's meta-type system as the binary loads, so that queued
 * signals can carry them, and gives calls their equality, order and debug text.
 */
#include "core/call.h"

namespace {

void registerCallMetaTypes()
{
    qRegisterMetaType<Call>("Call");
    qRegisterMetaType<QList<Call>>("QList<Call>");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerCallMetaTypes)

bool Call::operator==(const Call& other) const
{
    return name == other.name && phoneNumber == other.phoneNumber
        && numberType == other.numberType && dateTime == other.dateTime
        && callType == other.callType && count == other.count && contactId == other.contactId
        && status == other.status && flags == other.flags;
}

bool Call::operator<(const Call& other) const
{
    // Calls with the same time are equivalent for sorting even when operator== finds them
    // different, so this order can't stand in for equality.
    return dateTime < other.dateTime;
}

QDebug& operator<<(QDebug& debug, const Call& call)
{
    // The address goes through toHex(), so the bytes 0x01 0xab print as 01:ab.
    debug.nospace() << "Call { index: " << call.index << ", name: " << call.name
                    << ", phoneNumber: " << call.phoneNumber << ", numberType: " << call.numberType
                    << ", dateTime: " << call.dateTime << ", callType: " << call.callType
                    << ", count: " << int(call.count) << ", contactId: " << call.contactId
                    << ", status: " << int(call.status) << ", flags: " << int(call.flags)
                    << ", deviceAddress: " << call.deviceAddress.toHex(':').constData() << " }";
    debug.space();
    return debug;
}
