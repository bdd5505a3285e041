// The QML module Kov.Context: the context manager in QML.

#include "context/contextmanager.h"
#include "core/private/qmlmodule_p.h"

const char* kovQmlModuleUri()
{
    return "Kov.Context";
}

QList<Kov::Qml::QmlType> kovQmlModuleTypes()
{
    return {Kov::Qml::creatable<ContextManager>("ContextManager")};
}
