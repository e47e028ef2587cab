/*
 * Drives the list models behind the screens, and the proxy models over them, with small card lists
 * named by letters. Each update is watched by QAbstractItemModelTester in QtTest mode, so a broken
 * model contract fails the test. Signal spies are attached only after the first setRecords, so
 * they see the change under test and not the initial fill. Cases cover turning a new list into row
 * insertions and removals, per-row role changes, text search, a standing search across card
 * updates, a row limit, the topic grid's filters and a vocabulary list that loses one entry.
 */
#include "CardListModel.h"
#include "DeckTopicFilterModel.h"
#include "DeckTopicListModel.h"
#include "RowLimitModel.h"
#include "TextSearchFilterModel.h"
#include "VocabularyEntryListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The list models the screens show and the proxies over them: every update is checked
// by Qt's model tester, and the signals say exactly which rows and roles changed.
class ListModelsTest : public QObject {
    Q_OBJECT

private:
    // A fixed time keeps the cards made by Card::fresh the same in every run.
    const QDateTime m_now = QDateTime::fromString(u"2026-12-13T10:00:00Z"_qs, Qt::ISODate);

    // Cards named by letters, in the given order; the same letter is the same card.
    QList<Card> cards(const QString& letters)
    {
        // Each letter's card is made once and then reused, so a letter in both the before and the
        // after list is the same card and the model should see it kept, not replaced.
        QList<Card> list;
        for (const QChar letter : letters) {
            if (!m_cards.contains(letter)) {
                m_cards.insert(letter, Card::fresh(QString(letter), u"слово "_qs + letter, m_now));
            }
            list.append(m_cards.value(letter));
        }
        return list;
    }
    QHash<QChar, Card> m_cards;

    // Reads EnglishRole for each row, which is the letter the card was made from, so a model's
    // rows read as a string such as abd.
    static QString lettersOf(const QAbstractItemModel& model)
    {
        QString letters;
        for (int row = 0; row < model.rowCount(); ++row) {
            letters += model.index(row, 0).data(CardListModel::EnglishRole).toString();
        }
        return letters;
    }

private slots:
    // Empties the card cache so no card carries over from one test to the next.
    void init() { m_cards.clear(); }

    // A new list is applied as removals and insertions of rows; only a reordering resets.
    void rowsFollowTheRecords_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("reset");
        // abc to xbyc counts a as removed and x and y as inserted; only cab, the same cards in a
        // new order, expects a reset.
        QTest::newRow("saved at the top") << u"bcd"_qs << u"abcd"_qs << 1 << 0 << false;
        QTest::newRow("deleted in the middle") << u"abcd"_qs << u"abd"_qs << 0 << 1 << false;
        QTest::newRow("several deleted apart") << u"abcdef"_qs << u"bdf"_qs << 0 << 3 << false;
        QTest::newRow("restored in between") << u"ad"_qs << u"abcd"_qs << 2 << 0 << false;
        QTest::newRow("replaced") << u"abc"_qs << u"xbyc"_qs << 2 << 1 << false;
        QTest::newRow("emptied") << u"abc"_qs << QString() << 0 << 3 << false;
        QTest::newRow("filled") << QString() << u"abc"_qs << 3 << 0 << false;
        QTest::newRow("reordered") << u"abc"_qs << u"cab"_qs << 0 << 0 << true;
    }
    void rowsFollowTheRecords()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(bool, reset);
        CardListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecords(cards(before));
        // The spies start after the first list is set, so only the change to the after list is
        // counted.
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy counts(&model, &CountedListModel::countChanged);

        model.setRecords(cards(after));
        QCOMPARE(lettersOf(model), after);
        QCOMPARE(model.count(), after.size());
        QCOMPARE(resets.size(), reset ? 1 : 0);
        if (!reset) {
            int insertedRows = 0;
            // rowsInserted and rowsRemoved carry parent, first and last, so each signal covers
            // last − first + 1 rows; abcdef to bdf may come as several signals that must add up to
            // 3.
            for (const QList<QVariant>& signal : std::as_const(insertions)) {
                insertedRows += signal[2].toInt() - signal[1].toInt() + 1;
            }
            int removedRows = 0;
            for (const QList<QVariant>& signal : std::as_const(removals)) {
                removedRows += signal[2].toInt() - signal[1].toInt() + 1;
            }
            QCOMPARE(insertedRows, inserted);
            QCOMPARE(removedRows, removed);
            QVERIFY(changes.isEmpty()); // the kept cards did not change
        }
        // countChanged is expected exactly when the count can have moved: a size change, an
        // insertion or a reset. A reset expects it even at the same size, as in reordered.
        QCOMPARE(counts.isEmpty(), before.size() == after.size() && !reset && inserted == 0);
    }

    // A changed card announces its own row and exactly the roles that changed.
    void aChangedCardAnnouncesItsRoles()
    {
        CardListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Card> deck = cards(u"abc"_qs);
        model.setRecords(deck);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        deck[1].russian = u"другое слово"_qs;
        model.setRecords(deck);
        // dataChanged carries topLeft, bottomRight and the role list; changing only the Russian
        // word gives row 1 and RussianRole alone.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].toModelIndex().row(), 1);
        QCOMPARE(changes[0][1].toModelIndex().row(), 1);
        QCOMPARE(changes[0][2].value<QList<int>>(), QList<int>{CardListModel::RussianRole});
        QCOMPARE(model.index(1, 0).data(CardListModel::RussianRole).toString(), u"другое слово"_qs);

        deck[2].nextReviewAt = m_now.addDays(3);
        deck[2].intervalDays = 3;
        deck[2].repetitions = 1;
        model.setRecords(deck);
        // Three schedule fields changed together give one signal for row 2, listing their three
        // roles in this order.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[1][0].toModelIndex().row(), 2);
        QCOMPARE(changes[1][2].value<QList<int>>(),
                 (QList<int>{CardListModel::NextReviewAtRole, CardListModel::IntervalDaysRole,
                             CardListModel::RepetitionsRole}));

        model.setRecords(deck); // nothing changed: nothing said
        QCOMPARE(changes.size(), 2);
        // The id role gives the UUID without braces, in upper case.
        QCOMPARE(model.index(0, 0).data(CardListModel::IdRole).toString(),
                 deck[0].id.toString(QUuid::WithoutBraces).toUpper());
    }

    // The one search rule: trimmed, case ignored (Cyrillic too), over the named roles.
    void searching_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("found");
        // A blank search, once trimmed, keeps every row; matching ignores case in both scripts, so
        // the upper-case Cyrillic row finds card c alone.
        QTest::newRow("blank") << u"   "_qs << u"abc"_qs;
        QTest::newRow("English, other case, padded") << u"  B "_qs << u"b"_qs;
        QTest::newRow("Russian, upper case") << u"СЛОВО C"_qs << u"c"_qs;
        QTest::newRow("in every card") << u"слово"_qs << u"abc"_qs;
        QTest::newRow("nowhere") << u"zebra"_qs << QString();
    }
    void searching()
    {
        QFETCH(QString, search);
        QFETCH(QString, found);
        CardListModel model;
        model.setRecords(cards(u"abc"_qs));
        TextSearchFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setSourceModel(&model);
        // Search roles are given by role name; only the English and Russian texts are searched.
        filter.setSearchRoles({u"english"_qs, u"russian"_qs});
        filter.setSearchText(search);
        QCOMPARE(lettersOf(filter), found);
        QCOMPARE(filter.count(), found.size());
        QVariantList ids;
        for (const QChar letter : found) {
            ids.append(m_cards.value(letter).id.toString(QUuid::WithoutBraces).toUpper());
        }
        // values reads a role by name across the filtered rows in row order; cardID gives the same
        // id form as IdRole.
        QCOMPARE(filter.values(u"cardID"_qs), ids);
    }

    // The texts a search looks at are kept per row, so the rows must follow every change of
    // the cards under a standing search; a new search is one layout change, not a signal per
    // run of rows that came or went.
    void aStandingSearchFollowsTheCards()
    {
        CardListModel model;
        model.setRecords(cards(u"abcd"_qs));
        TextSearchFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setSourceModel(&model);
        filter.setSearchRoles({u"english"_qs, u"russian"_qs});
        filter.setSearchText(u"груш"_qs);
        QCOMPARE(lettersOf(filter), QString());

        // The changed card replaces the cached one so the next cards call returns it; b's Russian
        // now holds the search text in another case.
        Card pear = m_cards.value(u'b');
        pear.russian = u"Груша"_qs;
        m_cards.insert(u'b', pear);
        model.setRecords(cards(u"abcd"_qs));
        QCOMPARE(lettersOf(filter), u"b"_qs);
        Card another = Card::fresh(u"e"_qs, u"грушевый"_qs, m_now);
        m_cards.insert(u'e', another);
        // A new card at the front, a card leaving and a changed text each move the filtered rows.
        model.setRecords(cards(u"eabcd"_qs));
        QCOMPARE(lettersOf(filter), u"eb"_qs);
        model.setRecords(cards(u"eacd"_qs));
        QCOMPARE(lettersOf(filter), u"e"_qs);
        another.russian = u"слово e"_qs; // changed again: no longer found
        m_cards.insert(u'e', another);
        model.setRecords(cards(u"eacd"_qs));
        QCOMPARE(lettersOf(filter), QString());

        // The spies start now, so only the two new searches are counted.
        QSignalSpy removed(&filter, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&filter, &QAbstractItemModel::rowsInserted);
        QSignalSpy relaidOut(&filter, &QAbstractItemModel::layoutChanged);
        filter.setSearchText(u"слово"_qs);
        QCOMPARE(lettersOf(filter), u"eacd"_qs);
        filter.setSearchText(u"слово a"_qs);
        QCOMPARE(lettersOf(filter), u"a"_qs);
        // Each new search text gives one layoutChanged and no row insertions or removals.
        QCOMPARE(relaidOut.size(), 2);
        QCOMPARE(removed.size() + inserted.size(), 0);
    }

    // The five recent cards stay five as cards are saved on top and deleted.
    void theRecentCards()
    {
        CardListModel model;
        model.setRecords(cards(u"bcdefg"_qs));
        RowLimitModel recent;
        QAbstractItemModelTester tester(&recent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        recent.setSourceModel(&model);
        // The limit shows the first five source rows: a card saved on top pushes the last one out,
        // deletions pull later rows in, and fewer than five shows them all.
        recent.setMaximumCount(5);
        QCOMPARE(lettersOf(recent), u"bcdef"_qs);
        model.setRecords(cards(u"abcdefg"_qs));
        QCOMPARE(lettersOf(recent), u"abcde"_qs);
        model.setRecords(cards(u"adefg"_qs));
        QCOMPARE(lettersOf(recent), u"adefg"_qs);
        model.setRecords(cards(u"ag"_qs));
        QCOMPARE(lettersOf(recent), u"ag"_qs);
    }

    // The marketplace: the create card always; "Мои" keeps own topics and those with cards,
    // and follows a card count as it changes.
    void theMarketplaceGrid()
    {
        const auto topic = [](const QString& id, const QString& title) {
            // Each topic's last field is focus followed by its title, which the search below
            // matches in another case.
            return RecommendedDeckTopic{id, title, u"subtitle"_qs, u"leaf"_qs, u"focus "_qs + title};
        };
        // The first row has no topic and stands for the create card; food has a count of 2 and Sea
        // has its third field set, which is why mine-only keeps those two.
        QList<DeckTopicRow> rows{{{}, true, false, 0, false, {}},
                                 {topic(u"travel"_qs, u"Travel"_qs), false, false, 0, false, {}},
                                 {topic(u"food"_qs, u"Food"_qs), false, false, 2, false, {}},
                                 {topic(u"custom-sea-1"_qs, u"Sea"_qs), false, true, 0, false, {}}};
        DeckTopicListModel model;
        model.setRecords(rows);
        DeckTopicFilterModel grid;
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setSourceModel(&model);
        const auto shown = [&grid] {
            QStringList ids;
            for (int row = 0; row < grid.rowCount(); ++row) {
                ids.append(grid.index(row, 0).data(DeckTopicListModel::IdRole).toString());
            }
            return ids;
        };
        QCOMPARE(shown(), (QStringList{QString(), u"travel"_qs, u"food"_qs, u"custom-sea-1"_qs}));
        // FOCUS trav matches travel's focus text whatever the case, and the create card stays.
        grid.setSearchText(u"FOCUS trav"_qs);
        QCOMPARE(shown(), (QStringList{QString(), u"travel"_qs}));
        grid.setSearchText(QString());
        grid.setMineOnly(true);
        QCOMPARE(shown(), (QStringList{QString(), u"food"_qs, u"custom-sea-1"_qs}));

        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Two rows each change one field, so two dataChanged signals name one role each, and
        // travel, now holding cards, joins the mine-only view.
        rows[1].cardCount = 3; // a deck of travel words imported
        rows[2].generating = true;
        model.setRecords(rows);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][2].value<QList<int>>(), QList<int>{DeckTopicListModel::CardCountRole});
        QCOMPARE(changes[1][2].value<QList<int>>(), QList<int>{DeckTopicListModel::GeneratingRole});
        QCOMPARE(shown(), (QStringList{QString(), u"travel"_qs, u"food"_qs, u"custom-sea-1"_qs}));
    }

    // A deck under check loses exactly the row the learner removes.
    void aDeckUnderCheck()
    {
        VocabularyEntryListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<RecommendedVocabularyEntry> entries{
            {u"ledger"_qs, u"реестр"_qs}, {u"payout"_qs, u"выплата"_qs}, {u"escrow"_qs, u"эскроу"_qs}};
        model.setRecords(entries);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        // Dropping the middle entry gives one rowsRemoved with first and last both 1, and escrow
        // moves up to row 1.
        model.setRecords({entries[0], entries[2]});
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals[0][1].toInt(), 1);
        QCOMPARE(removals[0][2].toInt(), 1);
        QCOMPARE(model.index(1, 0).data(VocabularyEntryListModel::EnglishRole).toString(), u"escrow"_qs);
    }
};

// Runs without a GUI application, since these models need no windows.
QTEST_GUILESS_MAIN(ListModelsTest)
#include "tst_listmodels.moc"
