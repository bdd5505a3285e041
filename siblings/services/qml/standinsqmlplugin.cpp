// The plugin of the QML module Kov.Standins.

#include "core/private/qmlmodule_p.h"

const char* kovQmlModuleUri();
QList<Kov::Qml::QmlType> kovQmlModuleTypes();

class KovStandinsQmlPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    // Types are registered under the URI that the QML engine passes in, so this class holds no
    // module name of its own.
    void registerTypes(const char* uri) override { Kov::Qml::registerTypes(uri, kovQmlModuleTypes()); }
};

#include "standinsqmlplugin.moc"
