#pragma once

/// \file
/// \brief Function-id lists and their packed wire form.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QList>
#include <QMetaType>

#include <initializer_list>

class MostDataStream;

/// The function ids a function block supports. On the wire it is packed as runs of consecutive ids
/// (12-bit run boundaries), unlike a plain list of 16-bit values.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_ipc
class FunctionIdList : public QList<quint16>
{
public:
    /// An empty list.
    FunctionIdList() = default;
    /// A list of the given ids, in the order given.
    FunctionIdList(std::initializer_list<quint16> ids) : QList<quint16>(ids) {}
    /// A list of the given ids, in the order given.
    explicit FunctionIdList(const QList<quint16>& ids) : QList<quint16>(ids) {}
};

Q_DECLARE_METATYPE(FunctionIdList)

/// Writes nothing for an empty list. A list that does not start with 0, is not strictly
/// ascending or holds an id of 0xFFF or above cannot be packed: it is refused with a warning and
/// the stream is marked as failed.
KOVIPC_EXPORT MostDataStream& operator<<(MostDataStream& stream, const FunctionIdList& list);
/// Appends the ids of every remaining byte; stops with a warning and the status ReadCorruptData at
/// a run that does not start after the previous one ends, keeping the ids read so far. At most
/// 4095 ids are appended.
KOVIPC_EXPORT MostDataStream& operator>>(MostDataStream& stream, FunctionIdList& list);
