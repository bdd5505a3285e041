// Links every area's calls into one program, so that what they name must be exported too. The
// program is built, not run: the calls need the platform.
#include "hostcalls.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 0;
    coreCalls();
    speechCalls();
    contextDatabaseCalls();
    contextCalls();
    mostCalls();
    codingCalls();
    valueTypeCalls();
    return app.exec();
}
