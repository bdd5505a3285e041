// The one place where the libraries' code differs between Qt 5.15 and Qt 6: each difference is a
// small function or alias here, so that no other source asks QT_VERSION. Only forms that Qt 5.15
// and Qt 6.4 spell differently belong here; a form both spell alike is written directly.
#pragma once

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QTextStream>
#include <QtGlobal>
#include <QVariant>

namespace Kov {
namespace QtCompat {

// Meta types (core, ipc)

/// Lets variants of T compare with ==; Qt 6 records T's operator== when T is registered.
template <typename T>
inline void registerEqualsComparator()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QMetaType::registerEqualsComparator<T>();
#endif
}

/// The id of the meta type registered under `name` (a type's name or an alias), 0 when none is.
inline int metaTypeId(const QByteArray& name)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return QMetaType::type(name.constData());
#else
    return QMetaType::fromName(name).id();
#endif
}

/// A type's name as Qt 5 gives it: Qt 6 names a type declared in an unnamed namespace with that
/// namespace's compiler-given name, which nobody can spell, so that part is left out.
inline QByteArray metaTypeName(int type)
{
    QByteArray name(QMetaType(type).name());
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    for (const char* unnamed : {"(anonymous namespace)::", "{anonymous}::", "`anonymous namespace'::"})
        name.replace(unnamed, "");
#endif
    return name;
}

// Debug output (core, ipc)

/// A list as Qt 5's QDebug wrote it: `name` (empty for a QList), then "(a, b)". Qt 6 writes every
/// list as "QList(a, b)".
template <typename List>
struct DebugList
{
    const List& list;
    const char* name;
};

template <typename List>
inline DebugList<List> debugList(const List& list, const char* name = "")
{
    return DebugList<List>{list, name};
}

template <typename List>
inline QDebug operator<<(QDebug debug, const DebugList<List>& value)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << value.name << '(';
    for (int i = 0; i < int(value.list.size()); ++i) {
        if (i > 0)
            debug << ", ";
        debug << value.list.at(i);
    }
    debug << ')';
    return debug;
}

// Text (core)

/// Makes `stream` read and write UTF-8 (a byte order mark it reads still picks its own encoding).
inline void setUtf8(QTextStream& stream)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    stream.setCodec("UTF-8");
#else
    stream.setEncoding(QStringConverter::Utf8);
#endif
}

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

} // namespace QtCompat
} // namespace Kov
