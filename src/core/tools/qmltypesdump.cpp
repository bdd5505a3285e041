// Writes a QML module's type information (plugins.qmltypes) from the module's own type table; the
// build runs it after building the module's plugin. Usage: <program> <output file>.

#include "core/private/qmlmodule_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

// The module's URI and table, from the module's own source.
const char* kovQmlModuleUri();
QList<Kov::Qml::QmlType> kovQmlModuleTypes();

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: %s <plugins.qmltypes to write>\n", argv[0]);
        return 2;
    }
    QSaveFile file(arguments.at(1));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], qPrintable(arguments.at(1)),
                     qPrintable(file.errorString()));
        return 1;
    }
    {
        QTextStream out(&file);
        Kov::Qml::writeQmlTypes(out, kovQmlModuleUri(), kovQmlModuleTypes());
    }
    if (!file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], qPrintable(arguments.at(1)),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
