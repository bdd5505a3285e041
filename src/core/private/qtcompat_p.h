// The one place where the libraries' code differs between Qt 5.15 and Qt 6: each difference is a
// small function or alias here, so that no other source asks QT_VERSION. Only forms that Qt 5.15
// and Qt 6.4 spell differently belong here; a form both spell alike is written directly.
#pragma once

#include <QtGlobal>
#include <QVariant>

namespace Kov {
namespace QtCompat {

// Context database: variants of a meta type given by its id.
/// A null variant of the type: default-constructed, isNull() true.
inline QVariant nullVariant(int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(typeId));
#else
    return QVariant(typeId, nullptr);
#endif
}
/// Converts the variant in place to the type; false (and a null variant of it) when it cannot.
inline bool convert(QVariant& value, int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.convert(QMetaType(typeId));
#else
    return value.convert(typeId);
#endif
}

// Speech: meta types looked up by the name they were registered under.
/// The id of the meta type registered under the name (or alias); QMetaType::UnknownType when none is.
inline int metaTypeIdOfName(const char* name)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QMetaType::fromName(name).id();
#else
    return QMetaType::type(name);
#endif
}

} // namespace QtCompat
} // namespace Kov
