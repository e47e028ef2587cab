#include "store/JSONCardStore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Several processes on one deck: the application and the command-line tool may
// write at the same time, and either may die at any moment.
class DeckProcessesTest : public QObject {
    Q_OBJECT

private:
    static std::unique_ptr<QProcess> startWriter(const QString& deckPath, const QString& prefix, int count)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(DECK_WRITER_CHILD), {deckPath, prefix, QString::number(count)});
        return process;
    }

    // The words a writer reported as saved (whole lines only: a writer killed while
    // reporting has not reported).
    static QSet<QString> reportedWords(QProcess& process)
    {
        QSet<QString> words;
        QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        lines.removeLast();
        for (const QByteArray& line : lines) {
            if (line.startsWith("saved ")) {
                words.insert(QString::fromUtf8(line.mid(6)));
            }
        }
        return words;
    }

    // One command to a child started with --commands, and its one-line answer.
    static QString ask(QProcess& child, const QString& command)
    {
        child.write(command.toUtf8() + '\n');
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(30'000)) {
                return u"no answer"_qs;
            }
        }
        return QString::fromUtf8(child.readLine()).chopped(1);
    }

    static QString translationOf(JSONCardStore& store, const QString& english)
    {
        for (const Card& card : store.allCards()) {
            if (card.english == english) {
                return card.russian;
            }
        }
        return {};
    }

private slots:
    void aChangeInAnotherProcessIsSeenAtTheNextOperation_data()
    {
        QTest::addColumn<bool>("oneModificationTime");
        QTest::newRow("modification times as the clock gives them") << false;
        QTest::newRow("one modification time for every version") << true;
    }

    void aChangeInAnotherProcessIsSeenAtTheNextOperation()
    {
        // The other process writes twice in a row, at the same size, as fast as it can
        // (within a millisecond), and with the second row sets every version's time to
        // one value: the file's identity may come back too (an inode is reused), so
        // only the generation tells the versions apart. The store must see the last.
        QFETCH(bool, oneModificationTime);
        QTemporaryDir folder;
        const QString deckPath = folder.filePath(u"cards.json"_qs);
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(DECK_WRITER_CHILD), {deckPath, u"--commands"_qs});
        QVERIFY(other.waitForStarted());
        const auto save = [&](const QString& english, const QString& russian) {
            QCOMPARE(ask(other, u"save "_qs + english + u'\t' + russian), u"done"_qs);
            if (oneModificationTime) {
                QCOMPARE(ask(other, u"stamp 1735689600 123456789"_qs), u"done"_qs);
            }
        };
        const QStringList translations{u"аа"_qs, u"бб"_qs, u"вв"_qs, u"гг"_qs, u"дд"_qs};
        JSONCardStore store(deckPath);
        save(u"word"_qs, translations[0]);
        for (int round = 0; round < 25; ++round) {
            // The store reads, and keeps, the deck as it is now.
            QCOMPARE(translationOf(store, u"word"_qs), translations[2 * round % 5]);
            save(u"word"_qs, translations[(2 * round + 1) % 5]);
            save(u"word"_qs, translations[(2 * round + 2) % 5]);
            QCOMPARE(translationOf(store, u"word"_qs), translations[(2 * round + 2) % 5]);
            // Its own change builds on the other's, and the other sees it at once too.
            store.upsert(u"mine %1"_qs.arg(round), u"моё"_qs, QDateTime::currentDateTimeUtc());
            QCOMPARE(ask(other, u"english"_qs).split(u'\t').size(), round + 2);
        }
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30'000));
        QCOMPARE(other.exitCode(), 0);
    }

    void twoProcessesWritingAtOnceLoseNothing()
    {
        QTemporaryDir folder;
        const QString deckPath = folder.filePath(QStringLiteral("cards.json"));
        auto first = startWriter(deckPath, QStringLiteral("first"), 200);
        auto second = startWriter(deckPath, QStringLiteral("second"), 200);
        for (QProcess* writer : {first.get(), second.get()}) {
            QVERIFY(writer->waitForFinished(300'000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
        const QSet<QString> reported = reportedWords(*first) + reportedWords(*second);
        QCOMPARE(reported.size(), 400);

        JSONCardStore store(deckPath);
        const QList<Card> cards = store.allCards();
        QCOMPARE(cards.size(), 400);
        QSet<QString> stored;
        for (const Card& card : cards) {
            stored.insert(card.english);
        }
        QCOMPARE(stored, reported);
        const QList<ActivityEvent> log = store.activityEvents();
        QCOMPARE(log.size(), 400);
        QVERIFY(std::all_of(log.begin(), log.end(), [](const ActivityEvent& event) {
            return event.kind == ActivityEvent::Kind::saved;
        }));
    }

    void aWriterKilledAtAnyMomentLeavesAReadableDeck()
    {
        QTemporaryDir folder;
        const QString deckPath = folder.filePath(QStringLiteral("cards.json"));
        QSet<QString> everythingReported;
        constexpr int rounds = 30;
        for (int round = 0; round < rounds; ++round) {
            auto writer = startWriter(deckPath, QStringLiteral("round%1").arg(round), 0);
            QVERIFY(writer->waitForStarted());
            // Let it write for a random while (its first save needs to read the
            // deck so far), then kill it without warning.
            writer->waitForReadyRead(10'000);
            QTest::qWait(int(QRandomGenerator::global()->bounded(1, 80)));
            writer->kill();
            QVERIFY(writer->waitForFinished(10'000));
            everythingReported += reportedWords(*writer);

            JSONCardStore store(deckPath);
            QList<Card> cards;
            try {
                cards = store.allCards();
            } catch (const std::exception& error) {
                QFAIL(qPrintable(
                    u"round %1 left a broken deck: %2"_qs.arg(round).arg(QString::fromUtf8(error.what()))));
            }
            QSet<QString> stored;
            for (const Card& card : cards) {
                stored.insert(card.english);
            }
            QVERIFY2(stored.contains(everythingReported),
                     qPrintable(u"round %1 lost a saved card"_qs.arg(round)));
        }
        QVERIFY(everythingReported.size() >= rounds);

        // The lock of a killed writer does not block the next change.
        JSONCardStore store(deckPath);
        QCOMPARE(
            store.upsert(QStringLiteral("after"), QStringLiteral("после"), QDateTime::currentDateTimeUtc())
                .kind(),
            SaveOutcome::Kind::created);
    }
};

QTEST_GUILESS_MAIN(DeckProcessesTest)
#include "tst_deckprocesses.moc"
