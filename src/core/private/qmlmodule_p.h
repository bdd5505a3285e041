// The one way the libraries' QML modules are made: each module's plugin lists its types in a table
// of QmlType rows; the plugin registers the rows, and the build writes the module's type
// information (plugins.qmltypes, for qmllint and Qt Creator) from the same rows with
// writeQmlTypes(), run by the module's small dump program. Needs Qt Qml; only the QML modules'
// targets include it.
#pragma once

#include <QByteArray>
#include <QLibraryInfo>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace Kov {
namespace Qml {

// One type of a module: its meta-object, its QML name and how QML gets it.
struct QmlType
{
    enum Kind {
        Creatable,   // QML makes it: Recognizer { id: recognizer }
        Singleton,   // one object the module hands out: SpeechService.state
        Uncreatable  // only its enumerations are used: RecognizerResult.Recognized
    };
    const QMetaObject* metaObject;
    const char* name;
    Kind kind;
    // Registers the type under the URI at version 1.0 (filled by creatable() or singleton()).
    void (*registerType)(const char* uri, const char* name);
};

template <typename T>
QmlType creatable(const char* name)
{
    return {&T::staticMetaObject, name, QmlType::Creatable,
            [](const char* uri, const char* qmlName) { qmlRegisterType<T>(uri, 1, 0, qmlName); }};
}

// A singleton made by `make`; the engine never owns it (a library singleton outlives engines).
template <typename T, T* (*make)()>
QmlType singleton(const char* name)
{
    return {&T::staticMetaObject, name, QmlType::Singleton, [](const char* uri, const char* qmlName) {
                qmlRegisterSingletonType<T>(uri, 1, 0, qmlName, [](QQmlEngine*, QJSEngine*) -> QObject* {
                    T* object = make();
                    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
                    return object;
                });
            }};
}

// A type QML names for its enumerations alone; making one is refused with `reason`.
template <typename T>
QmlType uncreatable(const char* name)
{
    return {&T::staticMetaObject, name, QmlType::Uncreatable, [](const char* uri, const char* qmlName) {
                qmlRegisterUncreatableType<T>(uri, 1, 0, qmlName,
                                              QStringLiteral("%1 holds enumerations only").arg(QLatin1String(qmlName)));
            }};
}

inline void registerTypes(const char* uri, const QList<QmlType>& types)
{
    for (const QmlType& type : types)
        type.registerType(uri, type.name);
}

namespace Detail {

inline QString quoted(const QByteArray& text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

// The type as QML tooling knows it: the module's own enumerations and classes by their C++ names,
// the value types QML has, and everything else as var (QML holds it as an opaque value).
inline QByteArray toolingType(const QByteArray& cppType, const QSet<QByteArray>& known)
{
    static const QSet<QByteArray> builtins{"bool", "int", "uint", "double", "qreal", "QString", "QStringList",
                                           "QVariant", "QVariantList", "QUrl", "QByteArray",
                                           "QJSValue", "QObject*"};
    if (cppType.isEmpty() || cppType == "void")
        return QByteArray();
    // Qt 6's tooling knows fewer value types by their C++ names (6.4 has no uint or qreal): each
    // is given as the number type it knows, or qmllint warns on every use of the property.
    if (QLibraryInfo::version().majorVersion() >= 6 && (cppType == "uint" || cppType == "qreal"))
        return "double";
    // A map is a plain JavaScript object to QML: tools read its members as they read var's.
    if (cppType == "QVariantMap")
        return "QVariant";
    if (builtins.contains(cppType) || known.contains(cppType))
        return cppType;
    if (cppType == "ushort" || cppType == "quint16" || cppType == "short" || cppType == "uchar")
        return "int";
    return "QVariant";
}

inline void writeParameters(QTextStream& out, const QMetaMethod& method, const QSet<QByteArray>& known)
{
    const QList<QByteArray> names = method.parameterNames();
    const QList<QByteArray> types = method.parameterTypes();
    for (int i = 0; i < types.size(); ++i)
        out << "            Parameter { name: " << quoted(names.value(i)) << "; type: "
            << quoted(toolingType(types.at(i), known)) << " }\n";
}

} // namespace Detail

// Writes the module's type information in the format of QML's tooling (plugins.qmltypes).
inline void writeQmlTypes(QTextStream& out, const char* uri, const QList<QmlType>& types)
{
    using Detail::quoted;
    QSet<QByteArray> known;
    for (const QmlType& type : types) {
        const QByteArray className = type.metaObject->className();
        known.insert(className + '*');
        for (int i = type.metaObject->enumeratorOffset(); i < type.metaObject->enumeratorCount(); ++i)
            known.insert(className + "::" + type.metaObject->enumerator(i).name());
    }
    // Qt 6's tooling counts an export's revision as major << 8 | minor; Qt 5's from 0.
    const int revision = QLibraryInfo::version().majorVersion() >= 6 ? 256 : 0;

    out << "import QtQuick.tooling 1.2\n\n"
        << "// The types of " << uri << ", written by the build from the plugin's own table.\n\n"
        << "Module {\n";
    for (const QmlType& type : types) {
        const QMetaObject* mo = type.metaObject;
        out << "    Component {\n"
            << "        name: " << quoted(mo->className()) << "\n"
            << "        accessSemantics: \"reference\"\n"
            << "        prototype: " << quoted(mo->superClass()->className()) << "\n"
            << "        exports: [" << quoted(QByteArray(uri) + '/' + type.name + " 1.0") << "]\n"
            << "        exportMetaObjectRevisions: [" << revision << "]\n";
        if (type.kind == QmlType::Singleton)
            out << "        isCreatable: false\n        isSingleton: true\n";
        else if (type.kind == QmlType::Uncreatable)
            out << "        isCreatable: false\n";
        for (int i = mo->enumeratorOffset(); i < mo->enumeratorCount(); ++i) {
            const QMetaEnum enumerator = mo->enumerator(i);
            // Each name with its number: the numbers are not the names' positions (Available is 42).
            QStringList values;
            for (int k = 0; k < enumerator.keyCount(); ++k)
                values.append(quoted(enumerator.key(k)) + QStringLiteral(": ") + QString::number(enumerator.value(k)));
            out << "        Enum {\n            name: " << quoted(enumerator.name()) << "\n            values: {"
                << values.join(QStringLiteral(", ")) << "}\n        }\n";
        }
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty property = mo->property(i);
            out << "        Property {\n            name: " << quoted(property.name()) << "\n            type: "
                << quoted(Detail::toolingType(property.typeName(), known)) << "\n";
            if (property.hasNotifySignal())
                out << "            notify: " << quoted(property.notifySignal().name()) << "\n";
            out << "            index: " << (i - mo->propertyOffset()) << "\n";
            if (!property.isWritable())
                out << "            isReadonly: true\n";
            out << "        }\n";
        }
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.access() != QMetaMethod::Public || method.name().startsWith("_q_"))
                continue;
            const bool isSignal = method.methodType() == QMetaMethod::Signal;
            if (!isSignal && method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
                continue;
            out << (isSignal ? "        Signal {\n" : "        Method {\n") << "            name: "
                << quoted(method.name()) << "\n";
            const QByteArray returned = Detail::toolingType(method.typeName(), known);
            if (!returned.isEmpty())
                out << "            type: " << quoted(returned) << "\n";
            Detail::writeParameters(out, method, known);
            out << "        }\n";
        }
        out << "    }\n";
    }
    out << "}\n";
}

} // namespace Qml
} // namespace Kov
