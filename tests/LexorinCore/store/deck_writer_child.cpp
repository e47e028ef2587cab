// A second process on a deck, for the tests of several processes on one deck.
//   deck-writer-child <deck file> <word prefix> <count, 0 for no end>
//     saves cards one by one and reports each one after it is saved ("saved <word>");
//     used by the tests that run several writers at once or kill a writer mid-write.
//   deck-writer-child <deck file> --commands
//     obeys one command per line of its input and answers each with one line:
//       save <english>\t<russian>    saves a card ("done")
//       stamp <seconds> <nanos>      sets the deck's modification time ("done")
//       english                      the English of every card, sorted, tab-separated
//     A failure answers "error <description>".
#include "store/JSONCardStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString obey(JSONCardStore& store, const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (command == QStringLiteral("save")) {
        store.upsert(rest.section(QLatin1Char('\t'), 0, 0), rest.section(QLatin1Char('\t'), 1),
                     QDateTime::currentDateTimeUtc());
        return QStringLiteral("done");
    }
    if (command == QStringLiteral("stamp")) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {rest.section(QLatin1Char(' '), 0, 0).toLongLong(),
                                    rest.section(QLatin1Char(' '), 1, 1).toLong()}};
        if (::utimensat(AT_FDCWD, QFile::encodeName(store.filePath()).constData(), times, 0) != 0) {
            return QStringLiteral("error utimensat");
        }
        return QStringLiteral("done");
    }
    if (command == QStringLiteral("english")) {
        QStringList english;
        for (const Card& card : store.allCards()) {
            english.append(card.english);
        }
        english.sort();
        return english.join(QLatin1Char('\t'));
    }
    return QStringLiteral("error unknown command");
}

int obeyCommands(JSONCardStore& store)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        QString answer;
        try {
            answer = obey(store, QString::fromStdString(line));
        } catch (const std::exception& error) {
            answer = QStringLiteral("error ") + QString::fromUtf8(error.what());
        }
        std::printf("%s\n", answer.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[2] == QStringLiteral("--commands")) {
        JSONCardStore store(arguments[1]);
        return obeyCommands(store);
    }
    if (arguments.size() != 4) {
        std::fputs("usage: deck-writer-child <deck file> <word prefix> <count>\n"
                   "       deck-writer-child <deck file> --commands\n",
                   stderr);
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
