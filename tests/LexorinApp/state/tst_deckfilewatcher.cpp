#include "DeckFileWatcher.h"
#include "store/JSONCardStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

// The open window learns of cards another program wrote into the deck, and only of those.
class DeckFileWatcherTest : public QObject {
    Q_OBJECT

private slots:
    void anotherWritersChangesAreSeen_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("a deck already written") << true;
        QTest::newRow("no deck folder yet") << false;
    }
    void anotherWritersChangesAreSeen()
    {
        QFETCH(bool, folderExists);
        QTemporaryDir root;
        const QString deckPath = root.filePath(u"Lexorin/cards.json"_qs);
        const auto own = std::make_shared<JSONCardStore>(deckPath);
        if (folderExists) {
            own->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        }
        int reloads = 0;
        const DeckFileWatcher watcher(own, [&] {
            ++reloads;
            own->allCards(); // as the view model's reload reads the deck
        });

        // Another writer (another process's store: its own lock generation and file).
        JSONCardStore other(deckPath);
        other.upsert(u"pear"_qs, u"груша"_qs, QDateTime::currentDateTimeUtc());
        QTRY_COMPARE(reloads, 1);
        QCOMPARE(own->allCards().size(), folderExists ? 2 : 1);

        // The window's own changes are not news; the next outside one is.
        own->upsert(u"plum"_qs, u"слива"_qs, QDateTime::currentDateTimeUtc());
        QTest::qWait(500);
        QCOMPARE(reloads, 1);
        other.upsert(u"fig"_qs, u"инжир"_qs, QDateTime::currentDateTimeUtc());
        QTRY_COMPARE(reloads, 2);
    }
};

QTEST_GUILESS_MAIN(DeckFileWatcherTest)
#include "tst_deckfilewatcher.moc"
