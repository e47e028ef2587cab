/*
 * Tests ReviewScheduler's spaced-repetition rules through data-driven rows. Each row gives a
 * card's streak, interval and ease plus a rating, and the expected new streak, interval in days
 * and ease. schedule() also checks three more things: the due time (600 seconds after the review
 * for again, otherwise whole calendar days), that updatedAt becomes the review time, and that no
 * other field changes. Further cases cover days across daylight-saving changes in a real time
 * zone, extreme and negative inputs, the Russian interval labels, and the rating titles and raw
 * values. Reviews happen at one fixed UTC instant, so expected due times are exact.
 */
#include "learning/ReviewScheduler.h"

#include <QTest>

#include <limits>

namespace {

// The review instant is fixed and later than the creation time used in cardWith, so a scheduler
// that left updatedAt alone fails the check in schedule().
const QDateTime reviewTime(QDate(2025, 6, 10), QTime(9, 30), Qt::UTC);

Card cardWith(qint64 repetitions, qint64 intervalDays, double easeFactor)
{
    Card card = Card::fresh(u"apple"_qs, u"яблоко"_qs, QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC));
    card.repetitions = repetitions;
    card.intervalDays = intervalDays;
    card.easeFactor = easeFactor;
    // deckIDs and productiveAttempts are given values so that the field-by-field comparison in
    // schedule() shows the scheduler carries them over.
    card.deckIDs = {u"food"_qs};
    card.productiveAttempts = 3;
    return card;
}

} // namespace

class ReviewSchedulerTest : public QObject {
    Q_OBJECT

private slots:
    void schedule_data()
    {
        QTest::addColumn<qint64>("repetitions");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<double>("ease");
        QTest::addColumn<ReviewRating>("rating");
        QTest::addColumn<qint64>("expectedRepetitions");
        QTest::addColumn<qint64>("expectedInterval");
        QTest::addColumn<double>("expectedEase");

        using R = ReviewRating;
        // A new card.
        QTest::newRow("new, good") << 0LL << 0LL << 2.5 << R::good << 1LL << 1LL << 2.5;
        // Easy on a new card raises ease to 2.5 + 0.15 = 2.65 and gives a first interval of 4
        // days.
        QTest::newRow("new, easy") << 0LL << 0LL << 2.5 << R::easy << 1LL << 4LL << 2.65;
        // Hard on a new card still gives one day but lowers ease by 0.15. Again lowers it by 0.2
        // and leaves the streak at zero.
        QTest::newRow("new, hard") << 0LL << 0LL << 2.5 << R::hard << 1LL << 1LL << 2.35;
        QTest::newRow("new, again") << 0LL << 0LL << 2.5 << R::again << 0LL << 0LL << 2.3;
        // The second step of good is 3 days whatever the factor and interval.
        QTest::newRow("second good, low ease") << 1LL << 7LL << 1.3 << R::good << 2LL << 3LL << 1.3;
        QTest::newRow("second good, high ease") << 1LL << 0LL << 3.0 << R::good << 2LL << 3LL << 3.0;
        // Later good steps: round(E x I), floor 4.
        QTest::newRow("good rounds 3.9 up") << 2LL << 3LL << 1.3 << R::good << 3LL << 4LL << 1.3;
        // 1.3 × 1 = 1.3 rounds to 1, then the floor lifts it to 4.
        QTest::newRow("good floor of 4") << 2LL << 1LL << 1.3 << R::good << 3LL << 4LL << 1.3;
        QTest::newRow("good grows") << 4LL << 10LL << 2.5 << R::good << 5LL << 25LL << 2.5;
        // 2.5 × 5 = 12.5 rounds away from zero to 13, not to the even 12.
        QTest::newRow("good half rounds away") << 3LL << 5LL << 2.5 << R::good << 4LL << 13LL << 2.5;
        // Easy: new factor first, floor 5 after the first step.
        QTest::newRow("easy, 34.45") << 5LL << 10LL << 2.5 << R::easy << 6LL << 34LL << 2.65;
        QTest::newRow("easy floor of 5") << 1LL << 1LL << 1.3 << R::easy << 2LL << 5LL << 1.45;
        // 2.95 + 0.15 is capped at 3.0, and 3.0 × 4 × 1.3 = 15.6 rounds to 16.
        QTest::newRow("easy caps ease at 3") << 2LL << 4LL << 2.95 << R::easy << 3LL << 16LL << 3.0;
        // Hard keeps the streak and grows the interval by a fifth.
        QTest::newRow("hard, 3 to 4") << 3LL << 3LL << 2.0 << R::hard << 4LL << 4LL << 1.85;
        QTest::newRow("hard, 5 to 6") << 3LL << 5LL << 2.0 << R::hard << 4LL << 6LL << 1.85;
        QTest::newRow("hard, 2 stays") << 3LL << 2LL << 2.0 << R::hard << 4LL << 2LL << 1.85;
        QTest::newRow("hard ease floor") << 3LL << 5LL << 1.35 << R::hard << 4LL << 6LL << 1.3;
        // Again resets streak and interval.
        QTest::newRow("again ease floor") << 6LL << 40LL << 1.35 << R::again << 0LL << 0LL << 1.3;
    }

    void schedule()
    {
        QFETCH(qint64, repetitions);
        QFETCH(qint64, interval);
        QFETCH(double, ease);
        QFETCH(ReviewRating, rating);
        QFETCH(qint64, expectedRepetitions);
        QFETCH(qint64, expectedInterval);
        QFETCH(double, expectedEase);

        const Card card = cardWith(repetitions, interval, ease);
        const QTimeZone utc = QTimeZone::utc();
        const Card next = ReviewScheduler::schedule(card, rating, reviewTime, utc);

        QCOMPARE(next.repetitions, expectedRepetitions);
        QCOMPARE(next.intervalDays, expectedInterval);
        // Ease is a double built by sums such as 2.5 + 0.15, so it is compared within 1e-9 and
        // printed on failure.
        QVERIFY2(qAbs(next.easeFactor - expectedEase) < 1e-9, qPrintable(QString::number(next.easeFactor)));
        QCOMPARE(next.updatedAt, reviewTime);
        // Again is due 600 seconds later. Every other rating is due whole days later, which in UTC
        // are 24-hour steps.
        const QDateTime expectedDue =
            rating == ReviewRating::again ? reviewTime.addSecs(600) : reviewTime.addDays(expectedInterval);
        QCOMPARE(next.nextReviewAt, expectedDue);

        // Nothing else changes, and the argument is untouched.
        Card unchangedFields = next;
        unchangedFields.repetitions = card.repetitions;
        unchangedFields.intervalDays = card.intervalDays;
        unchangedFields.easeFactor = card.easeFactor;
        unchangedFields.nextReviewAt = card.nextReviewAt;
        unchangedFields.updatedAt = card.updatedAt;
        QCOMPARE(unchangedFields, card);
        QCOMPARE(card.repetitions, repetitions);
    }

    void aDayIsACalendarDayAcrossDaylightSaving()
    {
        // Berlin springs forward on 30 March 2025: that day has 23 hours.
        const QTimeZone berlin("Europe/Berlin");
        // The test fails outright if the system's time-zone database lacks this zone.
        QVERIFY(berlin.isValid());
        // Good on a new card gives one day. Because that calendar day is short, the due time keeps
        // the local clock at noon instead of adding 24 hours.
        const QDateTime noonBefore(QDate(2025, 3, 29), QTime(12, 0), berlin);
        const Card next =
            ReviewScheduler::schedule(cardWith(0, 0, 2.5), ReviewRating::good, noonBefore, berlin);
        QCOMPARE(next.nextReviewAt.toTimeZone(berlin), QDateTime(QDate(2025, 3, 30), QTime(12, 0), berlin));
        QCOMPARE(noonBefore.secsTo(next.nextReviewAt), 23 * 3600);

        // Four days across the autumn change keep the local time too (97 hours).
        const QDateTime eveningBefore(QDate(2025, 10, 24), QTime(20, 0), berlin);
        const Card easy =
            ReviewScheduler::schedule(cardWith(0, 0, 2.5), ReviewRating::easy, eveningBefore, berlin);
        QCOMPARE(easy.nextReviewAt.toTimeZone(berlin).time(), QTime(20, 0));
        QCOMPARE(eveningBefore.secsTo(easy.nextReviewAt), 97 * 3600);
    }

    void extremeValuesDoNotCrash_data()
    {
        QTest::addColumn<qint64>("repetitions");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<double>("ease");
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        // The largest values probe overflow in the streak increment and in the interval products.
        // The other rows give an ease whose product overflows, a negative interval and a negative
        // ease.
        QTest::newRow("largest counts") << largest << largest << 2.5;
        QTest::newRow("huge ease") << 5LL << 10LL << 1e300;
        QTest::newRow("negative interval") << 5LL << std::numeric_limits<qint64>::min() << 2.5;
        QTest::newRow("negative ease") << 5LL << 10LL << -50.0;
    }

    void extremeValuesDoNotCrash()
    {
        QFETCH(qint64, repetitions);
        QFETCH(qint64, interval);
        QFETCH(double, ease);
        const QTimeZone utc = QTimeZone::utc();
        // Every rating is tried on each row; ReviewRatings::all holds the four ratings in
        // raw-value order, as ratings() checks.
        for (ReviewRating rating : ReviewRatings::all) {
            const Card next =
                ReviewScheduler::schedule(cardWith(repetitions, interval, ease), rating, reviewTime, utc);
            QVERIFY(next.repetitions >= 0);
            QVERIFY(next.intervalDays >= 0);
            // A due date the deck file cannot hold leaves the card due now.
            QVERIFY(next.nextReviewAt >= reviewTime);
            QVERIFY(next.nextReviewAt.date().year() <= 9999);
            // intervalDescription must still produce some text for these cards.
            QVERIFY(!ReviewScheduler::intervalDescription(next, rating, reviewTime, utc).isEmpty());
        }
        const Card counted = ReviewScheduler::schedule(cardWith(repetitions, interval, ease),
                                                       ReviewRating::good, reviewTime, utc);
        // At the largest streak, good does not wrap the counter to a negative value: it stays at
        // its maximum. The interval saturates at the largest qint64, and since that many days
        // cannot become a date, the due time equals the review time.
        if (repetitions == std::numeric_limits<qint64>::max()) {
            QCOMPARE(counted.repetitions, repetitions);
            QCOMPARE(counted.intervalDays, std::numeric_limits<qint64>::max());
            QCOMPARE(counted.nextReviewAt, reviewTime);
        }
    }

    void intervalDescription_data()
    {
        QTest::addColumn<qint64>("repetitions");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<ReviewRating>("rating");
        QTest::addColumn<QString>("description");
        // Again is described by its ten-minute delay, whatever the streak and interval.
        QTest::newRow("again") << 9LL << 300LL << ReviewRating::again << u"10 мин"_qs;
        // The rows cover each Russian plural form of the day count: endings in 1 (1, 101), endings
        // in 2 to 4 (3, 4, 22), and 5 and up or the teens (5, 12, 35). 35 is 2.5 × 14 under good,
        // and 12, 22 and 101 are 10, 18 and 84 times 1.2 under hard.
        QTest::newRow("1 day") << 0LL << 0LL << ReviewRating::good << u"1 день"_qs;
        QTest::newRow("3 days") << 1LL << 0LL << ReviewRating::good << u"3 дня"_qs;
        QTest::newRow("4 days") << 0LL << 0LL << ReviewRating::easy << u"4 дня"_qs;
        QTest::newRow("5 days") << 1LL << 1LL << ReviewRating::easy << u"5 дней"_qs;
        QTest::newRow("35 days") << 3LL << 14LL << ReviewRating::good << u"35 дней"_qs;
        QTest::newRow("12 days") << 3LL << 10LL << ReviewRating::hard << u"12 дней"_qs;
        QTest::newRow("22 days") << 3LL << 18LL << ReviewRating::hard << u"22 дня"_qs;
        QTest::newRow("101 days") << 3LL << 84LL << ReviewRating::hard << u"101 день"_qs;
    }

    void intervalDescription()
    {
        QFETCH(qint64, repetitions);
        QFETCH(qint64, interval);
        QFETCH(ReviewRating, rating);
        QFETCH(QString, description);
        QCOMPARE(ReviewScheduler::intervalDescription(cardWith(repetitions, interval, 2.5), rating,
                                                      reviewTime, QTimeZone::utc()),
                 description);
    }

    void ratings()
    {
        QCOMPARE(ReviewRatings::title(ReviewRating::again), u"Не вспомнил"_qs);
        QCOMPARE(ReviewRatings::title(ReviewRating::hard), u"С трудом"_qs);
        QCOMPARE(ReviewRatings::title(ReviewRating::good), u"Вспомнил"_qs);
        QCOMPARE(ReviewRatings::title(ReviewRating::easy), u"Легко"_qs);
        // Raw values 0 to 3 map to the entries of all in order, while 4 and -1 fall outside and
        // give an empty optional.
        for (qint64 raw = 0; raw < 4; ++raw) {
            QCOMPARE(ReviewRatings::fromRawValue(raw), std::optional(ReviewRatings::all[size_t(raw)]));
        }
        QVERIFY(!ReviewRatings::fromRawValue(4));
        QVERIFY(!ReviewRatings::fromRawValue(-1));
    }
};

QTEST_GUILESS_MAIN(ReviewSchedulerTest)
#include "tst_reviewscheduler.moc"
