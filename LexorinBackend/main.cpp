/*
 * Runs the backend command line over the arguments after the program name, printing to standard
 * output and error, and exits with its status.
 */
#include "BackendCommandLine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lexorin"));
    QCoreApplication::setApplicationName(QStringLiteral("lexorin-backend"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    BackendCommandLine commandLine(out, err);
    return commandLine.run(QCoreApplication::arguments().mid(1));
}
