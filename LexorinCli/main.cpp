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
    CommandLineTool tool([] { return JSONCardStore::defaultStore(QProcessEnvironment::systemEnvironment()); },
                         out, err);
    return tool.run(QCoreApplication::arguments().mid(1));
}
