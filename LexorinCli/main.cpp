/*
 * Starts lexorin-cli. It names the Qt application, wraps the standard streams, and returns the
 * tool's exit status for the arguments after the program name.
 */
#include "CommandLineTool.h"
#include "store/JSONCardStore.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lexorin"));
    QCoreApplication::setApplicationName(QStringLiteral("lexorin-cli"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    // A factory is passed rather than a store, and it looks up the default store from the process
    // environment.
    CommandLineTool tool([] { return JSONCardStore::defaultStore(QProcessEnvironment::systemEnvironment()); },
                         out, err, in);
    return tool.run(QCoreApplication::arguments().mid(1));
}
