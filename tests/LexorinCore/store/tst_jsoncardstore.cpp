/*
 * Exercises the JSON-file card store through its public operations: saving and matching terms,
 * editing, reviewing, recall and context counters, deleting cards or whole decks and restoring
 * them, importing topic decks, and reading decks in older or broken forms. The tests also cover
 * edits made by other stores or by hand, the default file location and threads sharing one store.
 * Before each test, init gives it a fresh temporary folder and a UTC store whose deck lives in a
 * "deck" subfolder that does not exist yet, so tests can check when files and folders appear. The
 * free helpers build fixed March 2025 UTC instants, compare raw file bytes, set a file's
 * modification time back, and check thrown errors by kind and canonical description. Table-driven
 * tests pair a _data slot that adds rows with a body that fetches them through QFETCH.
 */
#include "store/CardStoreError.h"
#include "store/JSONCardStore.h"
#include "store/RecommendedDeckImportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Builds a UTC instant in March 2025, at 09:00 unless told otherwise; for example at(3, 20) is
// 2025-03-03 20:00 UTC. A fixed clock keeps due dates and practice days predictable.
QDateTime at(int day, int hour = 9, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::UTC);
}

// Yields an empty array when the file cannot be opened, so a missing deck and a zero-byte deck
// give the same bytes. The byte comparisons before and after failing operations rely on this.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY inside this void helper records the failure and returns from the helper only; the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Same as at(), but the month can vary. The Berlin calendar rows use it to reach both
// daylight-saving changes of 2025.
QDateTime atMoment(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::UTC);
}

// The file's modification time, and setting it back: the way to make two versions of
// a deck look alike to everything but their content (and the store's generation).
timespec modificationTime(const QString& path)
{
    // Zero-initialised so every field has a defined value; st_mtim carries nanoseconds, which is
    // what lets a test put back exactly the time it read.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

void setModificationTime(const QString& path, timespec time)
{
    // The first entry is the access time, and UTIME_OMIT leaves it alone. The second entry
    // replaces the modification time. Flags 0 means a symlink at the path is followed.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Sorted, so comparisons ignore the store's listing order; for example {pear, apple, mine} becomes
// {apple, mine, pear}.
QStringList englishOf(const QList<Card>& cards)
{
    QStringList english;
    for (const Card& card : cards) {
        english.append(card.english);
    }
    english.sort();
    return english;
}

using DeckChange = std::function<void(const QString& deckPath)>;

// Runs the operation and fails the test if it returns normally. If it throws Error, the kind must
// match and the description must be the given text. An exception of any other type is not caught
// here and leaves the test function.
template <typename Error>
void expectError(const std::function<void()>& operation, typename Error::Kind kind,
                 const QString& description)
{
    try {
        operation();
        QFAIL("the operation did not fail");
    } catch (const Error& error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.description(), description);
    }
}

void expectStoreError(const std::function<void()>& operation, CardStoreError::Kind kind)
{
    // Compares against descriptionFor(kind), so each kind's message must be the canonical one and
    // not text written at the place it is thrown.
    expectError<CardStoreError>(operation, kind, CardStoreError::descriptionFor(kind));
}

void expectImportError(const std::function<void()>& operation, RecommendedDeckImportError::Kind kind)
{
    expectError<RecommendedDeckImportError>(operation, kind,
                                            RecommendedDeckImportError::descriptionFor(kind));
}

// Keeps the pairs in order and the texts exactly as written, spaces and newlines included, so
// tests can hand the importer untrimmed or duplicated words.
QList<RecommendedVocabularyEntry>
entries(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs)
{
    QList<RecommendedVocabularyEntry> list;
    for (const auto& [english, russian] : pairs) {
        list.append({QString::fromUtf16(english), QString::fromUtf16(russian)});
    }
    return list;
}

} // namespace

// Registers the std::function type with the meta-type system; QTest::addColumn<DeckChange> and
// QFETCH need this before a function can be a row value.
Q_DECLARE_METATYPE(DeckChange)

class JSONCardStoreTest : public QObject {
    Q_OBJECT

private:
    // Replaced in init before every test. The old QTemporaryDir is destroyed then and removes
    // everything the previous test wrote.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<JSONCardStore> m_store;

    // The "deck" subfolder is not created by init, so the first successful write has to create it.
    QString deckPath() const { return m_folder->filePath(u"deck/cards.json"_qs); }
    JSONCardStore& store() { return *m_store; }

    // Returns the outcome's card whether the save created a card or updated a matching one.
    Card saved(const QString& english, const QString& russian, const QDateTime& now)
    {
        return store().upsert(english, russian, now).card();
    }

private slots:
    // QTest calls init before every test function. The UTC zone makes the calendar day of each
    // at() instant the same as its UTC date.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_store = std::make_unique<JSONCardStore>(deckPath(), QTimeZone::utc());
    }

    void savingANewTermCreatesADueCardAndLogsIt()
    {
        // Both texts lose their surrounding spaces and newline. A new card starts with ease 2.5,
        // is due at the moment it was made, and gets exactly one "saved" event.
        const SaveOutcome outcome = store().upsert(u"  apple \n"_qs, u" яблоко "_qs, at(1));
        QCOMPARE(outcome.kind(), SaveOutcome::Kind::created);
        const Card& card = outcome.card();
        QCOMPARE(card.english, u"apple"_qs);
        QCOMPARE(card.russian, u"яблоко"_qs);
        QCOMPARE(card.easeFactor, 2.5);
        QCOMPARE(card.nextReviewAt, at(1));
        QCOMPARE(card.createdAt, at(1));
        QCOMPARE(store().allCards(), QList<Card>{card});
        const QList<ActivityEvent> log = store().activityEvents();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().cardID, card.id);
        QCOMPARE(log.first().kind, ActivityEvent::Kind::saved);
        QCOMPARE(log.first().occurredAt, at(1));
    }

    void savingAMatchingTermOverwritesTextsOnly()
    {
        const Card original = saved(u"apple"_qs, u"яблоко"_qs, at(1));
        // A review and a deck import give the card scheduling data and a deck, so the update below
        // can show that it keeps all of them.
        store().review(original.id, ReviewRating::good, at(2));
        store().importRecommendedDeck(entries({{u"apple", u"яблоко"}}), u"food"_qs, at(3));
        const Card before = store().allCards().first();

        // "Apple" matches "apple" without regard to case. Only the texts and updatedAt change, and
        // the card keeps its id, schedule and deck.
        const SaveOutcome outcome = store().upsert(u"Apple"_qs, u"яблочко"_qs, at(4));
        QCOMPARE(outcome.kind(), SaveOutcome::Kind::updated);
        Card expected = before;
        expected.english = u"Apple"_qs;
        expected.russian = u"яблочко"_qs;
        expected.updatedAt = at(4);
        QCOMPARE(outcome.card(), expected);
        QCOMPARE(store().allCards(), QList<Card>{expected});
        // Importing a word that already existed added no event either.
        QCOMPARE(store().activityEvents().size(), 2); // saved and reviewed, nothing for the update
    }

    void matchingIgnoresCaseAndDiacritics_data()
    {
        QTest::addColumn<QString>("storedEnglish");
        QTest::addColumn<QString>("savedEnglish");
        QTest::addColumn<bool>("matches");
        // Case and diacritics are folded before terms are compared; a plural or a missing hyphen
        // still gives a different term.
        QTest::newRow("accent added") << u"Cafe"_qs << u"café"_qs << true;
        QTest::newRow("capitals with accent") << u"café"_qs << u"CAFÉ"_qs << true;
        QTest::newRow("plural is another word") << u"cafe"_qs << u"cafes"_qs << false;
        QTest::newRow("hyphen differs") << u"e-mail"_qs << u"email"_qs << false;
    }

    void matchingIgnoresCaseAndDiacritics()
    {
        QFETCH(QString, storedEnglish);
        QFETCH(QString, savedEnglish);
        QFETCH(bool, matches);
        const Card first = saved(storedEnglish, u"кафе"_qs, at(1));
        const SaveOutcome outcome = store().upsert(savedEnglish, u"кофейня"_qs, at(2));
        // Both checks work in either direction: a matching row must update the same card, and a
        // non-matching row must create a second one.
        QCOMPARE(outcome.kind() == SaveOutcome::Kind::updated, matches);
        QCOMPARE(outcome.card().id == first.id, matches);
        QCOMPARE(store().allCards().size(), matches ? 1 : 2);
    }

    void savingRequiresBothTexts_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<CardStoreError::Kind>("kind");
        // When both texts are missing, the English error is reported, so English is checked before
        // the translation.
        QTest::newRow("both empty") << QString() << QString() << CardStoreError::Kind::missingEnglish;
        QTest::newRow("english blank") << u" \n\t"_qs << u"слово"_qs << CardStoreError::Kind::missingEnglish;
        QTest::newRow("translation blank")
            << u"word"_qs << u"  \n"_qs << CardStoreError::Kind::missingTranslation;
    }

    void savingRequiresBothTexts()
    {
        QFETCH(QString, english);
        QFETCH(QString, russian);
        QFETCH(CardStoreError::Kind, kind);
        expectStoreError([&] { store().upsert(english, russian, at(1)); }, kind);
        // Validation throws before anything touches the disk; not even the deck folder's file
        // appears.
        QVERIFY(!QFile::exists(deckPath()));
    }

    void editingATranslation()
    {
        const Card card = saved(u"run"_qs, u"бегать"_qs, at(1));
        // The translation is trimmed; the English text and createdAt stay as they were.
        const Card edited = store().updateTranslation(card.id, u"  бежать "_qs, at(2));
        QCOMPARE(edited.russian, u"бежать"_qs);
        QCOMPARE(edited.english, u"run"_qs);
        QCOMPARE(edited.updatedAt, at(2));
        QCOMPARE(store().allCards(), QList<Card>{edited});
        // A blank translation and an unknown id both throw, and the last assertion shows neither
        // left a partial change behind.
        expectStoreError([&] { store().updateTranslation(card.id, u" "_qs, at(3)); },
                         CardStoreError::Kind::missingTranslation);
        expectStoreError([&] { store().updateTranslation(QUuid::createUuid(), u"x"_qs, at(3)); },
                         CardStoreError::Kind::cardNotFound);
        QCOMPARE(store().allCards(), QList<Card>{edited});
    }

    void reviewingSchedulesAndLogs()
    {
        const Card card = saved(u"run"_qs, u"бегать"_qs, at(1));
        // A first "good" review gives a one-day interval and one repetition: at(2) plus a day is
        // at(3), 09:00.
        const Card reviewed = store().review(card.id, ReviewRating::good, at(2));
        QCOMPARE(reviewed.intervalDays, 1);
        QCOMPARE(reviewed.repetitions, 1);
        QCOMPARE(reviewed.nextReviewAt, at(3));
        QCOMPARE(store().allCards(), QList<Card>{reviewed});
        const QList<ActivityEvent> log = store().activityEvents();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.last().kind, ActivityEvent::Kind::reviewed);
        QCOMPARE(log.last().cardID, card.id);
        QCOMPARE(log.last().occurredAt, at(2));
        expectStoreError([&] { store().review(QUuid::createUuid(), ReviewRating::easy, at(2)); },
                         CardStoreError::Kind::cardNotFound);
        // The failed review on an unknown id logged nothing; the log still holds only the save and
        // the review.
        QCOMPARE(store().activityEvents().size(), 2);
    }

    void productiveRecallCounts_data()
    {
        QTest::addColumn<bool>("correct");
        QTest::addColumn<bool>("usedHint");
        QTest::addColumn<std::optional<qint64>>("elapsed");
        QTest::addColumn<qint64>("expectedCorrect");
        QTest::addColumn<QStringList>("expectedDays");
        QTest::addColumn<std::optional<qint64>>("expectedBest");
        // The card already has one correct recall on 2025-03-05 in 900 ms.
        const QStringList earlierDay{u"2025-03-05"_qs};
        // Traced against the earlier 900 ms recall: 400 ms sets a new best. The practice days stay
        // sorted by date, so 2025-03-03 comes before 2025-03-05 even though it was recorded later.
        QTest::newRow("correct, faster")
            << true << false << std::optional<qint64>(400LL) << 2LL
            << QStringList{u"2025-03-03"_qs, u"2025-03-05"_qs} << std::optional(400LL);
        QTest::newRow("correct, slower")
            << true << false << std::optional<qint64>(2000LL) << 2LL
            << QStringList{u"2025-03-03"_qs, u"2025-03-05"_qs} << std::optional(900LL);
        // A negative time is clamped to 0 ms. That is below 900 ms, so it becomes the new best.
        QTest::newRow("negative time counts as 0")
            << true << false << std::optional<qint64>(-5LL) << 2LL
            << QStringList{u"2025-03-03"_qs, u"2025-03-05"_qs} << std::optional(0LL);
        QTest::newRow("correct, time not measured")
            << true << false << std::optional<qint64>() << 2LL
            << QStringList{u"2025-03-03"_qs, u"2025-03-05"_qs} << std::optional(900LL);
        // A hinted answer and a wrong answer add to neither the correct count nor the practice
        // days, and the best time is kept.
        QTest::newRow("correct with hint")
            << true << true << std::optional<qint64>(100LL) << 1LL << earlierDay << std::optional(900LL);
        QTest::newRow("wrong") << false << false << std::optional<qint64>(100LL) << 1LL << earlierDay
                               << std::optional(900LL);
    }

    void productiveRecallCounts()
    {
        QFETCH(bool, correct);
        QFETCH(bool, usedHint);
        QFETCH(std::optional<qint64>, elapsed);
        QFETCH(qint64, expectedCorrect);
        QFETCH(QStringList, expectedDays);
        QFETCH(std::optional<qint64>, expectedBest);

        const Card card = saved(u"run"_qs, u"бегать"_qs, at(1));
        // The store runs in UTC, so 23:59 on the 5th still counts as practice day 2025-03-05.
        store().recordProductiveRecall(card.id, true, false, 900, at(5, 23, 59));
        const Card after = store().recordProductiveRecall(card.id, correct, usedHint, elapsed, at(3));
        // Every call counts as an attempt, whether it was right, wrong or hinted.
        QCOMPARE(after.productiveAttempts, 2);
        QCOMPARE(after.productiveCorrect, expectedCorrect);
        QCOMPARE(after.productivePracticeDays, expectedDays);
        QCOMPARE(after.bestRecallMilliseconds, expectedBest);
        QCOMPARE(after.lastProductiveAt, std::optional(at(3)));
        QCOMPARE(after.updatedAt, at(3));
        QCOMPARE(store().allCards(), QList<Card>{after});
        // Recalls write their counters into the card only; the log keeps just the original "saved"
        // event.
        QCOMPARE(store().activityEvents().size(), 1);
    }

    void practiceDaysFollowTheLearnersTimeZone()
    {
        // Uses the same deck path as the default store but with a Tokyo zone, which changes only
        // how instants map to calendar days.
        JSONCardStore tokyo(deckPath(), QTimeZone("Asia/Tokyo"));
        const Card card = tokyo.upsert(u"run"_qs, u"бегать"_qs, at(1)).card();
        // 20:00 UTC on the 3rd is already the 4th in Tokyo.
        const Card after = tokyo.recordProductiveRecall(card.id, true, false, 100, at(3, 20));
        QCOMPARE(after.productivePracticeDays, QStringList{u"2025-03-04"_qs});
        // 01:00 UTC on the 4th is 10:00 on the 4th in Tokyo, the day already listed, so no
        // duplicate day is added.
        const Card again = tokyo.recordProductiveRecall(card.id, true, false, 100, at(4, 1));
        QCOMPARE(again.productivePracticeDays, QStringList{u"2025-03-04"_qs});
    }

    void contextUseCounts()
    {
        const Card card = saved(u"run"_qs, u"бегать"_qs, at(1));
        // A context use raises contextUses and, like a recall, sets lastProductiveAt and updatedAt
        // to the given time.
        const Card after = store().recordContextUse(card.id, at(2));
        QCOMPARE(after.contextUses, 1);
        QCOMPARE(after.lastProductiveAt, std::optional(at(2)));
        QCOMPARE(after.updatedAt, at(2));
        QCOMPARE(store().allCards(), QList<Card>{after});
        expectStoreError([&] { store().recordContextUse(QUuid::createUuid(), at(2)); },
                         CardStoreError::Kind::cardNotFound);
    }

    void listingOrders()
    {
        const Card old = saved(u"old"_qs, u"старый"_qs, at(1));
        const Card newest = saved(u"new"_qs, u"новый"_qs, at(3));
        const Card tiedA = saved(u"a"_qs, u"а"_qs, at(2));
        const Card tiedB = saved(u"b"_qs, u"б"_qs, at(2));
        const Card reviewedOld = store().review(old.id, ReviewRating::good, at(2, 10));
        // Cards are listed newest createdAt first, and equal times keep their save order. The
        // review at 10:00 on the 2nd does not move "old", which was created on the 1st.
        QCOMPARE(store().allCards(), (QList<Card>{newest, tiedA, tiedB, reviewedOld}));
        QList<QUuid> logOrder;
        for (const ActivityEvent& event : store().activityEvents()) {
            logOrder.append(event.cardID);
        }
        // The log is ordered by time, not by insertion: the review of "old" at 2 March 10:00 comes
        // before "new" at 3 March, although "new" was saved earlier.
        QCOMPARE(logOrder, (QList<QUuid>{old.id, tiedA.id, tiedB.id, old.id, newest.id}));
    }

    void deletingCardsIsAllOrNothing()
    {
        const Card apple = saved(u"apple"_qs, u"яблоко"_qs, at(1));
        const Card pear = saved(u"pear"_qs, u"груша"_qs, at(2));
        const Card plum = saved(u"plum"_qs, u"слива"_qs, at(3));
        const Card reviewedApple = store().review(apple.id, ReviewRating::good, at(4));
        const QByteArray before = contents(deckPath());

        expectStoreError(
            [&] {
                // One unknown id makes the whole deletion fail. The byte comparison after it shows
                // that even the known card was kept.
                store().deleteCards({apple.id, QUuid::createUuid()});
            },
            CardStoreError::Kind::cardNotFound);
        QCOMPARE(contents(deckPath()), before);

        const QList<ActivityEvent> log = store().activityEvents();
        // The snapshot keeps each card as stored (apple with its review), in storage order rather
        // than the order of the ids given. It also keeps each event of those cards: apple's save
        // (0), plum's save (2) and apple's review (3).
        const DeletionSnapshot snapshot = store().deleteCards({plum.id, apple.id});
        QCOMPARE(snapshot.cards, (QList<Card>{reviewedApple, plum})); // storage order, as stored
        QCOMPARE(snapshot.activity, (QList<ActivityEvent>{log[0], log[2], log[3]}));
        QVERIFY(snapshot.replacedCards.isEmpty());
        QVERIFY(!snapshot.deckID);
        QCOMPARE(snapshot.deletedCount(), 2);
        QCOMPARE(store().allCards(), QList<Card>{pear});
        QCOMPARE(store().activityEvents(), QList<ActivityEvent>{log[1]});

        store().deleteCard(pear.id);
        QVERIFY(store().allCards().isEmpty());
        // Deleting an id that is already gone is cardNotFound, not a silent success.
        expectStoreError([&] { store().deleteCard(pear.id); }, CardStoreError::Kind::cardNotFound);
    }

    void deletingNothingTouchesNothing()
    {
        // An empty id list returns an empty snapshot without reading or creating the file.
        QCOMPARE(store().deleteCards({}), DeletionSnapshot{});
        QVERIFY(!QFile::exists(deckPath()));
        // The deck id is trimmed and stored in the snapshot, even though no card carried it.
        const DeletionSnapshot deck = store().deleteDeck(u" travel "_qs);
        QCOMPARE(deck, (DeletionSnapshot{{}, {}, {}, u"travel"_qs}));
        QVERIFY(!QFile::exists(deckPath()));
        // A deck id of only whitespace is rejected with the importer's error kind.
        expectImportError([&] { store().deleteDeck(u" \n"_qs); },
                          RecommendedDeckImportError::Kind::invalidDeckID);
    }

    void deletingADeckKeepsSharedCardsAndRestores()
    {
        // Bread is in both decks. Deleting "food" must therefore remove only apple and take "food"
        // off bread's decks.
        store().importRecommendedDeck(entries({{u"apple", u"яблоко"}, {u"bread", u"хлеб"}}), u"food"_qs,
                                      at(1));
        store().importRecommendedDeck(entries({{u"bread", u"хлеб"}, {u"cheese", u"сыр"}}), u"shop"_qs, at(2));
        const QList<Card> cardsBefore = store().allCards();
        const QList<ActivityEvent> logBefore = store().activityEvents();
        // Cheese was created at(2) and is listed first. Apple and bread share at(1) and keep their
        // import order.
        const Card cheese = cardsBefore[0]; // newest first; apple and bread share a time
        const Card apple = cardsBefore[1];
        const Card bread = cardsBefore[2];
        QCOMPARE(apple.english, u"apple"_qs);
        QCOMPARE(bread.deckIDs, (QStringList{u"food"_qs, u"shop"_qs}));
        store().review(apple.id, ReviewRating::good, at(3));
        const Card reviewedApple = store().allCards()[1];

        // Started one second back because times written to the file lose their fraction of a
        // second, as the test that saves at 10:00:00.750 shows.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        // The snapshot holds the removed apple with its two events (save and review) and bread as
        // it was before it lost "food". The affected count adds the one deleted card and the one
        // rewritten card.
        const DeletionSnapshot snapshot = store().deleteDeck(u"food"_qs);
        QCOMPARE(snapshot.cards, QList<Card>{reviewedApple});
        QCOMPARE(snapshot.activity.size(), 2);
        QCOMPARE(snapshot.activity.first().cardID, apple.id);
        QCOMPARE(snapshot.replacedCards, QList<Card>{bread});
        QCOMPARE(snapshot.deckID, std::optional(u"food"_qs));
        QCOMPARE(snapshot.affectedCount(), 2);

        const QList<Card> left = store().allCards();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0], cheese);
        QCOMPARE(left[1].deckIDs, QStringList{u"shop"_qs});
        // The rewritten bread's updatedAt comes from the clock at deletion, not from a time passed
        // in, hence the comparison with the real start time.
        QVERIFY(left[1].updatedAt >= started);
        for (const ActivityEvent& event : store().activityEvents()) {
            QVERIFY(event.cardID != apple.id);
        }

        store().restore(snapshot);
        // Restoring the same snapshot a second time changes nothing further: no duplicate cards
        // and no duplicate events.
        store().restore(snapshot); // twice is the same as once
        QList<Card> restored = store().allCards();
        QCOMPARE(restored.size(), 3);
        QVERIFY(restored.contains(reviewedApple));
        QVERIFY(restored.contains(bread)); // its old decks and old updatedAt
        QVERIFY(restored.contains(cheese));
        // logBefore was read before apple's review: two import saves plus cheese's save. The
        // restore brings back the review as well, one event more.
        QCOMPARE(store().activityEvents().size(), logBefore.size() + 1);
    }

    void restoringAnEmptySnapshotDoesNotReadTheFile()
    {
        // The broken deck sits directly in the temporary folder, not at deckPath().
        writeFile(m_folder->filePath(u"cards.json"_qs), "broken");
        JSONCardStore broken(m_folder->filePath(u"cards.json"_qs));
        // A snapshot with no cards and no replaced cards returns without reading. The later read
        // shows the broken file is still there, untouched.
        broken.restore(DeletionSnapshot{{}, {ActivityEvent{}}, {}, u"food"_qs});
        expectStoreError([&] { broken.allCards(); }, CardStoreError::Kind::unreadableData);
    }

    void importingATopicDeck()
    {
        const Card handSaved = saved(u"Bread"_qs, u"хлебушек"_qs, at(1));
        // The imported "bread" matches the hand-saved "Bread", so that card is only linked to the
        // deck. Runs of whitespace inside a text collapse to one space.
        const RecommendedDeckImportOutcome first = store().importRecommendedDeck(
            entries({{u"  bread ", u"хлеб"}, {u"ice \n  cream", u" мороженое  пломбир "}}), u" food "_qs,
            at(2));
        // Read against the second import, the three counts are new cards, existing cards added to
        // the deck, and cards already in it; the total is their sum.
        QCOMPARE(first, (RecommendedDeckImportOutcome{1, 1, 0}));
        QCOMPARE(first.total(), 2);

        const QList<Card> cards = store().allCards();
        QCOMPARE(cards.size(), 2);
        const Card& iceCream = cards[0];
        QCOMPARE(iceCream.english, u"ice cream"_qs);
        QCOMPARE(iceCream.russian, u"мороженое пломбир"_qs);
        QCOMPARE(iceCream.deckIDs, QStringList{u"food"_qs});
        QCOMPARE(iceCream.createdAt, at(2));
        Card linked = handSaved;
        linked.deckIDs = {u"food"_qs};
        linked.updatedAt = at(2);
        // Linking adds the deck and sets updatedAt, but keeps the learner's text, translation and
        // createdAt.
        QCOMPARE(cards[1], linked); // the learner's own translation stays
        // One event for the hand save and one for the created ice cream; linking logs nothing.
        QCOMPARE(store().activityEvents().size(), 2);

        const RecommendedDeckImportOutcome second = store().importRecommendedDeck(
            entries({{u"bread", u"хлеб"}, {u"ICE CREAM", u"мороженое"}, {u"soup", u"суп"}}), u"food"_qs,
            at(3));
        // Bread and ICE CREAM are already in "food" and count as unchanged, even though ICE CREAM
        // comes with another translation; only soup is new.
        QCOMPARE(second, (RecommendedDeckImportOutcome{1, 0, 2}));
        QCOMPARE(store().allCards()[1], iceCream); // unchanged means untouched
    }

    void importingRejectsBadDecksBeforeReading_data()
    {
        QTest::addColumn<QList<RecommendedVocabularyEntry>>("deck");
        // One entry over the limit of 100 for decks other than the offline one.
        QList<RecommendedVocabularyEntry> hundredAndOne;
        for (int i = 0; i < 101; ++i) {
            hundredAndOne.append({u"word %1"_qs.arg(i), u"слово"_qs});
        }
        QTest::newRow("empty") << QList<RecommendedVocabularyEntry>{};
        QTest::newRow("101 entries") << hundredAndOne;
        QTest::newRow("same word twice") << entries({{u"Run", u"бежать"}, {u"run", u"бегать"}});
        // Duplicates are found after the same folding used for matching: case, accents and inner
        // whitespace.
        QTest::newRow("same word with accent") << entries({{u"cafe", u"кафе"}, {u"Café", u"кафе"}});
        QTest::newRow("same word after spacing")
            << entries({{u"ice cream", u"мороженое"}, {u"ice  cream", u"пломбир"}});
        QTest::newRow("blank english") << entries({{u"  ", u"слово"}});
        QTest::newRow("blank russian") << entries({{u"word", u" \n"}});
        // A translation needs at least one Russian letter. "їі ґ" has only letters that Russian
        // does not use.
        QTest::newRow("no russian letter") << entries({{u"word", u"word"}});
        QTest::newRow("ukrainian only") << entries({{u"word", u"їі ґ"}});
    }

    void importingRejectsBadDecksBeforeReading()
    {
        QFETCH(QList<RecommendedVocabularyEntry>, deck);
        // The unreadable file sits directly in the temporary folder.
        writeFile(m_folder->filePath(u"cards.json"_qs), "unreadable on purpose");
        JSONCardStore unreadable(m_folder->filePath(u"cards.json"_qs));
        // Validation comes first: the unreadable file is never reached.
        expectImportError([&] { unreadable.importRecommendedDeck(deck, u"food"_qs, at(1)); },
                          RecommendedDeckImportError::Kind::invalidEntries);
        // The same bad entries with a blank deck id report invalidDeckID, so the deck id is
        // checked before the entries.
        expectImportError([&] { unreadable.importRecommendedDeck(deck, u"  "_qs, at(1)); },
                          RecommendedDeckImportError::Kind::invalidDeckID);
    }

    void importingAHundredEntriesIsAccepted()
    {
        QList<RecommendedVocabularyEntry> deck;
        for (int i = 0; i < 100; ++i) {
            deck.append({u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i)});
        }
        // Exactly 100 entries pass, and each created card gets its own "saved" event.
        QCOMPARE(store().importRecommendedDeck(deck, u"big"_qs, at(1)).created, 100);
        QCOMPARE(store().activityEvents().size(), 100);
    }

    // The offline shelf's decks (our own data) hold up to 5,000 words; a generated deck
    // stays within 100.
    void anOfflineDeckMayHoldFiveThousandWords()
    {
        QList<RecommendedVocabularyEntry> deck;
        for (int i = 0; i < 5001; ++i) {
            deck.append({u"word %1"_qs.arg(i), u"слово %1"_qs.arg(i)});
        }
        // 5,001 words are rejected even for the offline deck id.
        expectImportError([&] { store().importRecommendedDeck(deck, u"offline-frequent-5000"_qs, at(1)); },
                          RecommendedDeckImportError::Kind::invalidEntries);
        deck.removeLast();
        // After removeLast the list holds 5,000. Its first 101 words are still too many under any
        // other deck id, while all 5,000 pass for the offline id.
        expectImportError([&] { store().importRecommendedDeck(deck.first(101), u"big"_qs, at(1)); },
                          RecommendedDeckImportError::Kind::invalidEntries);
        QCOMPARE(store().importRecommendedDeck(deck, u"offline-frequent-5000"_qs, at(1)).created, 5000);
        QCOMPARE(store().allCards().size(), 5000);
    }

    void anUnreadableDeckIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("fileContents");
        QTest::newRow("zero bytes") << QByteArray();
        // Rows: an empty file; an object without its "activity" key; text cut off in the middle.
        QTest::newRow("object without activity") << QByteArray(R"({"version": 4, "cards": []})");
        QTest::newRow("half a file") << QByteArray(R"({"version": 4, "cards": [{"id": )");
        // The twin is copied into the list and then renamed. The second copy keeps the same id, so
        // the file holds two cards with one identity.
        Card twin = Card::fresh(u"apple"_qs, u"яблоко"_qs, at(1));
        QList<Card> twins{twin};
        twin.english = u"pear"_qs;
        twins.append(twin);
        QTest::newRow("two cards with one identity") << encodeDeckFile(DeckFile{4, twins, {}});
        // The literal ends with "[", so dropping the first character of the encoded array appends
        // a second "cards" array with the twin; the JSON is well formed but repeats a key.
        QTest::newRow("cards twice") << QByteArray(
                                            R"({"version": 4, "cards": [], "activity": [], "cards": [)") +
                                            encodeCards({twin}).mid(1);
    }

    void anUnreadableDeckIsNeverOverwritten()
    {
        QFETCH(QByteArray, fileContents);
        const QString path = m_folder->filePath(u"cards.json"_qs);
        writeFile(path, fileContents);
        JSONCardStore broken(path);
        const QUuid id = QUuid::createUuid();
        // Reads, writes and operations on an unknown id all must report unreadableData before
        // doing anything else.
        const QList<std::function<void()>> operations{
            [&] { broken.allCards(); },
            [&] { broken.activityEvents(); },
            [&] { broken.upsert(u"apple"_qs, u"яблоко"_qs, at(1)); },
            [&] { broken.updateTranslation(id, u"яблоко"_qs, at(1)); },
            [&] {
                broken.importRecommendedDeck(entries({{u"apple", u"яблоко"}}), u"food"_qs, at(1));
            },
            [&] { broken.review(id, ReviewRating::good, at(1)); },
            [&] { broken.recordProductiveRecall(id, true, false, 10, at(1)); },
            [&] { broken.recordContextUse(id, at(1)); },
            [&] { broken.deleteCard(id); },
            [&] { broken.deleteDeck(u"food"_qs); },
            [&] {
                broken.restore(DeletionSnapshot{{Card::fresh(u"a"_qs, u"а"_qs, at(1))}, {}, {}, {}});
            },
        };
        for (const auto& operation : operations) {
            expectStoreError(operation, CardStoreError::Kind::unreadableData);
            // Checked after each operation, so no single one may rewrite or truncate the file.
            QCOMPARE(contents(path), fileContents);
        }
        // No temporary deck was left behind either, nor a lock file made for nothing.
        QCOMPARE(QDir(m_folder->path()).entryList({u"cards.json*"_qs}, QDir::Files),
                 QStringList{u"cards.json"_qs});
    }

    void theOlderFormIsReadAndConvertedAtTheFirstChange()
    {
        const QString path = m_folder->filePath(u"cards.json"_qs);
        Card old = Card::fresh(u"apple"_qs, u"яблоко"_qs, at(1));
        // The older form is a bare array of cards with no version or activity.
        const QByteArray olderForm = encodeCards({old});
        writeFile(path, olderForm);
        JSONCardStore legacy(path);
        QCOMPARE(legacy.allCards(), QList<Card>{old});
        // Reading the older form gives each card a "saved" event whose event id is the card's own
        // id, dated at createdAt.
        QCOMPARE(legacy.activityEvents().first().id, old.id);
        QCOMPARE(contents(path), olderForm); // reading never writes

        // The first write converts the file: it now decodes as the versioned object, with the old
        // card and its made-up event kept and the new save's event added.
        legacy.upsert(u"pear"_qs, u"груша"_qs, at(2));
        const std::optional<DeckFile> converted = decodeDeckFile(contents(path));
        QVERIFY(converted);
        QVERIFY(contents(path).startsWith("{"));
        QCOMPARE(converted->cards.first(), old);
        QCOMPARE(converted->activity.size(), 2);
        QCOMPARE(converted->activity.first(),
                 (ActivityEvent{old.id, old.id, ActivityEvent::Kind::saved, at(1)}));
    }

    void failingOperationsCreateNothing_data()
    {
        QTest::addColumn<bool>("deckExists");
        QTest::newRow("no deck yet") << false;
        QTest::newRow("a deck written by hand") << true;
    }

    void failingOperationsCreateNothing()
    {
        QFETCH(bool, deckExists);
        const QString folder = QFileInfo(deckPath()).absolutePath();
        const Card handMade = Card::fresh(u"apple"_qs, u"яблоко"_qs, at(1));
        if (deckExists) {
            QVERIFY(QDir().mkpath(folder));
            // A valid version-4 deck, written by hand without any lock file.
            writeFile(deckPath(), encodeDeckFile(DeckFile{4, {handMade}, {}}));
        }
        const QUuid unknown = QUuid::createUuid();
        const QList<std::function<void()>> failing{
            [&] { store().updateTranslation(unknown, u"груша"_qs, at(2)); },
            [&] { store().review(unknown, ReviewRating::good, at(2)); },
            [&] { store().recordProductiveRecall(unknown, true, false, 100, at(2)); },
            [&] { store().recordContextUse(unknown, at(2)); },
            [&] { store().deleteCard(unknown); },
            [&] {
                store().deleteCards({handMade.id, unknown});
            },
        };
        for (const auto& operation : failing) {
            expectStoreError(operation, CardStoreError::Kind::cardNotFound);
        }
        // Operations that find nothing to change write nothing either.
        QCOMPARE(store().allCards(), deckExists ? QList<Card>{handMade} : QList<Card>{});
        // Read only to show that listing the log, like the calls before it, creates no file.
        store().activityEvents();
        // No card is in "food", so the deletion affects nothing and writes nothing.
        QCOMPARE(store().deleteDeck(u"food"_qs).affectedCount(), 0);

        if (deckExists) {
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"cards.json"_qs});
        } else {
            // Without a deck, not even the "deck" folder was created by the failing calls.
            QVERIFY(!QFileInfo::exists(folder));
        }
        // The first write creates the folder and the lock beside the deck.
        store().upsert(u"pear"_qs, u"груша"_qs, at(3));
        // Only a successful write creates the folder (in the no-deck row) and the lock file beside
        // the deck.
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{u"cards.json"_qs, u"cards.json.lock"_qs}));
    }

    void reviewingFollowsTheLearnersCalendar_data()
    {
        // Berlin: one hour ahead of UTC in winter, two in summer; summer time began on
        // 30 March 2025 at 02:00 and ended on 26 October at 03:00.
        QTest::addColumn<ReviewRating>("rating");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("due");
        QTest::newRow("a day in winter")
            << ReviewRating::good << atMoment(3, 10, 11, 0) << atMoment(3, 11, 11, 0);
        QTest::newRow("the day before summer time is 23 hours")
            << ReviewRating::good << atMoment(3, 29, 11, 0) << atMoment(3, 30, 10, 0);
        QTest::newRow("four days across the change")
            << ReviewRating::easy << atMoment(3, 28, 11, 0) << atMoment(4, 1, 10, 0);
        QTest::newRow("after local midnight, still the 29th in UTC")
            << ReviewRating::good << atMoment(3, 29, 23, 30) << atMoment(3, 30, 22, 30);
        QTest::newRow("the day before winter time is 25 hours")
            << ReviewRating::hard << atMoment(10, 25, 10, 0) << atMoment(10, 26, 11, 0);
        QTest::newRow("a lapse is ten minutes, whatever the calendar")
            << ReviewRating::again << atMoment(3, 30, 0, 55) << atMoment(3, 30, 1, 5);
    }

    void reviewingFollowsTheLearnersCalendar()
    {
        QFETCH(ReviewRating, rating);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, due);
        JSONCardStore berlin(deckPath(), QTimeZone("Europe/Berlin"));
        // Created a day before the review, so the card is already due when rated.
        const Card card = berlin.upsert(u"run"_qs, u"бегать"_qs, now.addDays(-1)).card();
        const Card reviewed = berlin.review(card.id, rating, now);
        QCOMPARE(reviewed.nextReviewAt, due);
        QCOMPARE(berlin.allCards(), QList<Card>{reviewed});
        // A store with the default zone reads the same instant back, so due times are stored as
        // absolute instants, not local times.
        QCOMPARE(JSONCardStore(deckPath()).allCards().first().nextReviewAt, due);
    }

    void aByteOrderMarkIsReadAndDroppedAtTheNextWrite()
    {
        QVERIFY(QDir().mkpath(QFileInfo(deckPath()).absolutePath()));
        const Card apple = Card::fresh(u"apple"_qs, u"яблоко"_qs, at(1));
        // The bytes are the UTF-8 byte order mark placed before a valid deck.
        writeFile(deckPath(), "\xEF\xBB\xBF" + encodeDeckFile(DeckFile{4, {apple}, {}}));
        try {
            QCOMPARE(store().allCards(), QList<Card>{apple});
        } catch (const LexorinError& error) {
            // Turns an unexpected read error into a test failure that shows the store's own
            // description.
            QFAIL(qPrintable(error.description()));
        }
        const Card pear = saved(u"pear"_qs, u"груша"_qs, at(2));
        // After the first write the file starts directly with "{", so the mark is gone.
        QVERIFY(contents(deckPath()).startsWith('{'));
        QCOMPARE(store().allCards(), (QList<Card>{pear, apple}));
    }

    void theDeckInMemoryIsTheDeckAsWritten()
    {
        // What the file cannot hold (a fraction of a second, half of a surrogate pair)
        // is not what the store answers with afterwards either.
        const QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 750), Qt::UTC);
        // The date has 750 ms and the English text ends in an unpaired high surrogate; neither
        // survives writing.
        const SaveOutcome outcome = store().upsert(u"caf"_qs + QChar(0xD800), u"кафе"_qs, now);
        QCOMPARE(outcome.card().createdAt, now); // the answer is the card as it was made
        const QList<Card> fromFile = JSONCardStore(deckPath()).allCards();
        // In the file the 750 ms are gone, leaving 10:00:00, and the lone surrogate has become
        // U+FFFD.
        QCOMPARE(fromFile.first().createdAt, at(1, 10));
        QCOMPARE(fromFile.first().english, u"caf\uFFFD"_qs);
        // From now on this store answers with the written form, not with the values it was given.
        QCOMPARE(store().allCards(), fromFile);
        store().review(outcome.card().id, ReviewRating::good, now.addDays(1));
        QCOMPARE(store().allCards(), JSONCardStore(deckPath()).allCards());
        QCOMPARE(store().activityEvents(), JSONCardStore(deckPath()).activityEvents());
    }

    void aChangeElsewhereIsSeenAtTheNextOperation_data()
    {
        QTest::addColumn<DeckChange>("changeElsewhere");
        QTest::addColumn<QStringList>("englishAfter"); // empty: the deck is unreadable
        // The store has saved "apple" and "pear" when the change happens.
        QTest::newRow("another store saved a card") << DeckChange([](const QString& path) {
            // At this point the store has written "apple" and "pear". Each row names the cards
            // expected after the test's own save of "mine".
            JSONCardStore(path).upsert(u"plum"_qs, u"слива"_qs, at(5));
        }) << QStringList{u"apple"_qs, u"mine"_qs, u"pear"_qs, u"plum"_qs};
        QTest::newRow("another store wrote twice, same size, same time")
            << DeckChange([](const QString& path) {
                   const timespec time = modificationTime(path);
                   JSONCardStore other(path);
                   // "Pear" and "PEAR" have the same length as "pear". With the time set back
                   // after each write, size and time look unchanged, and only the generation tells
                   // the versions apart.
                   other.upsert(u"Pear"_qs, u"груша"_qs, at(2)); // same length, same time
                   setModificationTime(path, time);
                   other.upsert(u"PEAR"_qs, u"груша"_qs, at(2));
                   setModificationTime(path, time);
               })
            << QStringList{u"PEAR"_qs, u"apple"_qs, u"mine"_qs};
        QTest::newRow("replaced by hand") << DeckChange([](const QString& path) {
            // QSaveFile writes a new file and renames it over the deck, which drops the cards this
            // store wrote.
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(encodeDeckFile(DeckFile{4, {Card::fresh(u"fig"_qs, u"инжир"_qs, at(5))}, {}}));
            QVERIFY(file.commit());
        }) << QStringList{u"fig"_qs, u"mine"_qs};
        QTest::newRow("rewritten in place, same size, a nanosecond later")
            << DeckChange([](const QString& path) {
                   timespec time = modificationTime(path);
                   QByteArray text = contents(path);
                   text.replace("\"pear\"", "\"bear\"");
                   writeFile(path, text);
                   // The modulo keeps the nanoseconds in range for utimensat; the time differs
                   // from the old one by a single step.
                   time.tv_nsec = (time.tv_nsec + 1) % 1'000'000'000;
                   setModificationTime(path, time);
               })
            << QStringList{u"apple"_qs, u"bear"_qs, u"mine"_qs};
        // With the deck gone, the store's next save starts from an empty deck, leaving only
        // "mine".
        QTest::newRow("removed") << DeckChange([](const QString& path) { QVERIFY(QFile::remove(path)); })
                                 << QStringList{u"mine"_qs};
        QTest::newRow("the lock file removed, then the deck rewritten at the same size and time")
            << DeckChange([](const QString& path) {
                   // Deleting the lock file is the only sign of this change, because the deck is
                   // rewritten at the same size and time.
                   QVERIFY(QFile::remove(path + u".lock"_qs));
                   const timespec time = modificationTime(path);
                   QByteArray text = contents(path);
                   text.replace("\"pear\"", "\"bear\"");
                   writeFile(path, text);
                   setModificationTime(path, time);
               })
            << QStringList{u"apple"_qs, u"bear"_qs, u"mine"_qs};
        QTest::newRow("broken") << DeckChange([](const QString& path) { writeFile(path, "{\"version\": 4"); })
                                << QStringList{};
    }

    void aChangeElsewhereIsSeenAtTheNextOperation()
    {
        QFETCH(DeckChange, changeElsewhere);
        QFETCH(QStringList, englishAfter);
        saved(u"apple"_qs, u"яблоко"_qs, at(1));
        saved(u"pear"_qs, u"груша"_qs, at(2));
        QCOMPARE(store().allCards().size(), 2);

        // Runs the row's change through other code or processes while this store still holds what
        // it read before.
        changeElsewhere(deckPath());
        // An empty expectation marks the broken row: a read and a save both fail, and the broken
        // bytes stay as they were.
        if (englishAfter.isEmpty()) {
            const QByteArray broken = contents(deckPath());
            expectStoreError([&] { store().allCards(); }, CardStoreError::Kind::unreadableData);
            expectStoreError([&] { saved(u"mine"_qs, u"моё"_qs, at(6)); },
                             CardStoreError::Kind::unreadableData);
            QCOMPARE(contents(deckPath()), broken);
            return;
        }
        QStringList before = englishAfter;
        before.removeOne(u"mine"_qs);
        // Without "mine", the list must already match what the change left behind, so this store
        // reread the file.
        QCOMPARE(englishOf(store().allCards()), before);
        // A change builds on what the file holds now, not on what the store had.
        saved(u"mine"_qs, u"моё"_qs, at(6));
        QCOMPARE(englishOf(store().allCards()), englishAfter);
        // A fresh store reading the file agrees, so the save went to disk on top of the other
        // change.
        QCOMPARE(englishOf(JSONCardStore(deckPath()).allCards()), englishAfter);
    }

    void aDeckNoStoreHasWrittenIsKeptUntilAStoreWrites()
    {
        // Without a lock file no store has written the deck: the store keeps what it read
        // until the file or the lock file changes. Another store's first write creates
        // the lock file with a generation before it replaces the deck, which is what
        // gives it away when the replacement looks the same on disk.
        QVERIFY(QDir().mkpath(QFileInfo(deckPath()).absolutePath()));
        // Written by hand, so no lock file exists beside the deck.
        writeFile(deckPath(), encodeDeckFile(DeckFile{4, {Card::fresh(u"pear"_qs, u"груша"_qs, at(1))}, {}}));
        QCOMPARE(englishOf(store().allCards()), QStringList{u"pear"_qs});
        const timespec time = modificationTime(deckPath());
        JSONCardStore other(deckPath());
        other.upsert(u"Pear"_qs, u"груша"_qs, at(2));
        // Each time is put back after the write, so the replacement file looks like the one this
        // store read.
        setModificationTime(deckPath(), time);
        other.upsert(u"PEAR"_qs, u"груша"_qs, at(2));
        setModificationTime(deckPath(), time);
        // Only the lock file that the other store created reveals the change, and this store sees
        // the last version.
        QCOMPARE(englishOf(store().allCards()), QStringList{u"PEAR"_qs});
    }

    void everyWriteIsTheWholeDeckInItsStoredForm()
    {
        // Each write copies what did not change from the last text; the file must still
        // be exactly what writing the whole deck anew gives.
        JSONCardStore other(deckPath(), QTimeZone::utc());
        // The file must decode and encode back to the same text, and this store must agree with a
        // fresh one reading the file.
        const auto check = [&] {
            const QByteArray text = contents(deckPath());
            const std::optional<DeckFile> deck = decodeDeckFile(text);
            QVERIFY(deck);
            QCOMPARE(QString::fromUtf8(text), QString::fromUtf8(encodeDeckFile(*deck)));
            QCOMPARE(store().allCards(), JSONCardStore(deckPath()).allCards());
        };
        const Card apple = saved(u"apple"_qs, u"яблоко"_qs, at(1));
        check();
        const Card pear = saved(u"pear"_qs, u"груша"_qs, at(2));
        store().review(apple.id, ReviewRating::good, at(3));
        check();
        store().importRecommendedDeck(entries({{u"plum", u"слива"}, {u"pear", u"груша"}}), u"fruit"_qs,
                                      at(4));
        check();
        // A write by another store in between makes this store's remembered text stale for the
        // next write.
        other.upsert(u"fig"_qs, u"инжир"_qs, at(5)); // the store's text is no longer the file's
        store().updateTranslation(pear.id, u"грушка"_qs, at(6));
        check();
        const DeletionSnapshot snapshot = store().deleteDeck(u"fruit"_qs);
        check();
        store().deleteCard(apple.id);
        check();
        // The restore brings back the "fruit" cards and pear as it was, on top of the apple
        // deletion that followed.
        store().restore(snapshot);
        check();
        store().recordProductiveRecall(pear.id, true, false, 700, at(7));
        store().recordContextUse(pear.id, at(7));
        check();
    }

    void aCardThatCouldNotBeReadBackIsNotWritten()
    {
        const Card apple = saved(u"apple"_qs, u"яблоко"_qs, at(1));
        const QByteArray before = contents(deckPath());
        Card broken = Card::fresh(u"pear"_qs, u"груша"_qs, at(2));
        // JSON has no NaN, so this card cannot be encoded.
        broken.easeFactor = std::numeric_limits<double>::quiet_NaN();
        // Encoding fails before anything is written; the file bytes and a fresh read stay as
        // before.
        QVERIFY_THROWS_EXCEPTION(DeckFileEncodingError,
                                 store().restore(DeletionSnapshot{{broken}, {}, {}, {}}));
        QCOMPARE(contents(deckPath()), before);
        QCOMPARE(JSONCardStore(deckPath()).allCards(), QList<Card>{apple});
    }

    void aDeckPathThatIsAFolderIsUnreadable()
    {
        // A folder now sits where the deck file should be.
        QVERIFY(QDir(m_folder->path()).mkpath(u"deck/cards.json"_qs));
        expectStoreError([&] { store().allCards(); }, CardStoreError::Kind::unreadableData);
        expectStoreError([&] { store().upsert(u"a"_qs, u"а"_qs, at(1)); },
                         CardStoreError::Kind::unreadableData);
    }

    void aFolderThatCannotBeCreatedFailsWithTheSystemReason()
    {
        // A plain file takes the place of the first folder that has to be made, so creating the
        // deck folder must fail.
        writeFile(m_folder->filePath(u"occupied"_qs), "a file where the folder should be");
        JSONCardStore blocked(m_folder->filePath(u"occupied/deck/cards.json"_qs));
        try {
            blocked.upsert(u"apple"_qs, u"яблоко"_qs, at(1));
            QFAIL("saving into an impossible folder succeeded");
        } catch (const FileSystemError& error) {
            // The description is a fixed Russian prefix followed by the system's reason; the
            // length check asks for text after the prefix.
            QVERIFY2(error.description().startsWith(u"Не удалось создать папку локальной колоды: "),
                     qPrintable(error.description()));
            QVERIFY(error.description().size() > 44);
        }
        // The failed save left no deck, so reading still gives an empty list instead of an error.
        QVERIFY(blocked.allCards().isEmpty());
    }

    void defaultLocation_data()
    {
        QTest::addColumn<QString>("variable"); // null: not set
        QTest::addColumn<QString>("expected");
        // The fallback is computed the way the expectations need it: XDG_DATA_HOME if it is set,
        // otherwise ~/.local/share, then a "Lexorin" folder.
        const QString dataHome =
            QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + u"/.local/share"_qs));
        QTest::newRow("unset") << QString() << dataHome + u"/Lexorin/cards.json"_qs;
        // A variable holding only whitespace counts as unset.
        QTest::newRow("blank") << u"  \n "_qs << dataHome + u"/Lexorin/cards.json"_qs;
        QTest::newRow("absolute") << u"/srv/decks"_qs << u"/srv/decks/cards.json"_qs;
        // A relative directory is resolved against the current working directory.
        QTest::newRow("relative") << u"decks/mine"_qs
                                  << QDir::current().filePath(u"decks/mine/cards.json"_qs);
    }

    void defaultLocation()
    {
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        QProcessEnvironment environment;
        // A null string means "leave it out", unlike the blank row, which sets the variable to
        // spaces.
        if (!variable.isNull()) {
            environment.insert(u"LEXORIN_DATA_DIRECTORY"_qs, variable);
        }
        QCOMPARE(JSONCardStore::defaultStore(environment)->filePath(), expected);
    }

    void threadsSharingAStoreLoseNoUpdate()
    {
        constexpr int threads = 4;
        constexpr int cardsPerThread = 25;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // All four threads share the one store object and write distinct words, so each save
            // should create a card.
            workers.append(QThread::create([this, t] {
                for (int i = 0; i < cardsPerThread; ++i) {
                    store().upsert(u"thread %1 word %2"_qs.arg(t).arg(i), u"слово"_qs, at(1));
                }
            }));
            workers.last()->start();
        }
        for (QThread* worker : workers) {
            // Each thread is deleted only after it finishes; a thread that is still running after
            // 60 seconds fails the test.
            QVERIFY(worker->wait(60'000));
            delete worker;
        }
        // 4 × 25 = 100 cards and 100 "saved" events: no thread's write overwrote another's.
        QCOMPARE(store().allCards().size(), threads * cardsPerThread);
        QCOMPARE(store().activityEvents().size(), threads * cardsPerThread);
    }
};

// Builds a main without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(JSONCardStoreTest)
#include "tst_jsoncardstore.moc"
