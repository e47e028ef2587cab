// Saves cards into a deck one by one and reports each one after it is saved:
//   deck-writer-child <deck file> <word prefix> <count, 0 for no end>
// Used by the tests that run several writers at once or kill a writer mid-write.
#include "store/JSONCardStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: deck-writer-child <deck file> <word prefix> <count>\n", stderr);
        return 2;
    }
    JSONCardStore store(arguments[1]);
    const QString prefix = arguments[2];
    const qint64 count = arguments[3].toLongLong();
    for (qint64 i = 0; count == 0 || i < count; ++i) {
        const QString english = prefix + QLatin1Char(' ') + QString::number(i);
        try {
            store.upsert(english, QStringLiteral("слово %1").arg(i), QDateTime::currentDateTimeUtc());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        std::printf("saved %s\n", english.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
