/*
 * Tests ActivityAnalytics::snapshot, which turns an activity log into a window of per-day saved
 * and reviewed counts ending today, plus today's counts, the card total and a streak, all by local
 * dates in a given time zone. Helpers place events at Berlin local times in March 2025. The tests
 * cover future events, windows of no days, streak rules, days shortened by daylight saving, and
 * counting across many zone transitions.
 */
#include "learning/ActivityAnalytics.h"

#include <QTest>

namespace {

const QTimeZone berlin("Europe/Berlin");

// 10:00 local time in Berlin on the given day of March 2025.
QDateTime berlinTime(int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), berlin);
}

// Each event gets its own new id and defaults to a review.
ActivityEvent logged(const QDateTime& when, ActivityEvent::Kind kind = ActivityEvent::Kind::reviewed)
{
    return ActivityEvent::make(QUuid::createUuid(), kind, when);
}

// One review at 10:00 Berlin time for each listed day of March.
QList<ActivityEvent> activityOnDays(const QList<int>& days)
{
    QList<ActivityEvent> events;
    for (int day : days) {
        events.append(logged(berlinTime(day)));
    }
    return events;
}

} // namespace

class ActivityAnalyticsTest : public QObject {
    Q_OBJECT

private slots:
    void weekSeriesAndTodaysCounts()
    {
        // Now is 12:00 on the 21st, so the window runs from the 15th to the 21st. The event at
        // 12:01 is in the future and must not be counted anywhere.
        const QList<ActivityEvent> events{
            logged(berlinTime(20, 23, 30), ActivityEvent::Kind::saved), // late evening counts for the 20th
            logged(berlinTime(21, 0, 10), ActivityEvent::Kind::saved),  // just after midnight: the 21st
            logged(berlinTime(21, 8)),
            logged(berlinTime(21, 9)),
            logged(berlinTime(12)),        // outside the window, still part of the log
            logged(berlinTime(21, 12, 1)), // a minute after now: ignored
        };
        const DashboardSnapshot snapshot =
            ActivityAnalytics::snapshot(events, 42, 7, berlinTime(21, 12), berlin);

        QCOMPARE(snapshot.days.size(), 7);
        for (int index = 0; index < 7; ++index) {
            QCOMPARE(snapshot.days[index].date, QDate(2025, 3, 15 + index).startOfDay(berlin));
        }
        // The fields after the date are saved, then reviewed: the 20th has only the 23:30 save.
        QCOMPARE(snapshot.days[5], (DailyActivity{QDate(2025, 3, 20).startOfDay(berlin), 1, 0}));
        QCOMPARE(snapshot.days[6], (DailyActivity{QDate(2025, 3, 21).startOfDay(berlin), 1, 2}));
        QCOMPARE(snapshot.todaySaved, 1);
        QCOMPARE(snapshot.todayReviewed, 2);
        QCOMPARE(snapshot.totalCards, 42);
        // The 20th and the 21st are consecutive. The activity on the 12th is too far back to join
        // the streak.
        QCOMPARE(snapshot.streakDays, 2);
    }

    void aWindowOfNoDaysStillShowsToday_data()
    {
        QTest::addColumn<qint64>("dayCount");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
    }

    void aWindowOfNoDaysStillShowsToday()
    {
        QFETCH(qint64, dayCount);
        const DashboardSnapshot snapshot =
            ActivityAnalytics::snapshot(activityOnDays({21}), 1, dayCount, berlinTime(21, 18), berlin);
        QCOMPARE(snapshot.days, (QList<DailyActivity>{{QDate(2025, 3, 21).startOfDay(berlin), 0, 1}}));
    }

    void streak_data()
    {
        QTest::addColumn<QList<int>>("activeDays");
        QTest::addColumn<int>("today");
        QTest::addColumn<qint64>("streak");
        // Taken together, the rows show a streak counts consecutive active days ending today or
        // yesterday. A whole missed day resets it to 0, and a quiet today does not break it.
        QTest::newRow("empty log") << QList<int>{} << 10 << qint64(0);
        QTest::newRow("yesterday only") << QList<int>{9} << 10 << qint64(1);
        QTest::newRow("yesterday, seen two days later") << QList<int>{9} << 11 << qint64(0);
        QTest::newRow("today and yesterday, gap, three days ago") << QList<int>{7, 9, 10} << 10 << qint64(2);
        QTest::newRow("today only") << QList<int>{10} << 10 << qint64(1);
        QTest::newRow("five days running, none yet today") << QList<int>{5, 6, 7, 8, 9} << 10 << qint64(5);
        // The 30th is only 23 hours long, yet the four dates still count as consecutive.
        QTest::newRow("across the spring change") << QList<int>{28, 29, 30, 31} << 31 << qint64(4);
    }

    void streak()
    {
        QFETCH(QList<int>, activeDays);
        QFETCH(int, today);
        QFETCH(qint64, streak);
        const DashboardSnapshot snapshot =
            ActivityAnalytics::snapshot(activityOnDays(activeDays), 0, 7, berlinTime(today, 18), berlin);
        QCOMPARE(snapshot.streakDays, streak);
    }

    void oneEntryPerCalendarDayAcrossDaylightSaving()
    {
        // Berlin moves its clocks forward in the night to 30 March 2025: a 23-hour day.
        const DashboardSnapshot snapshot =
            ActivityAnalytics::snapshot({}, 0, 7, berlinTime(31, 0, 30), berlin);
        QCOMPARE(snapshot.days.size(), 7);
        for (int index = 0; index < 7; ++index) {
            const QDateTime start = snapshot.days[index].date.toTimeZone(berlin);
            QCOMPARE(start.date(), QDate(2025, 3, 25 + index));
            QCOMPARE(start.time(), QTime(0, 0));
        }
        // Each day starts at local midnight, so the 30th, which loses an hour, is 23 × 3600
        // seconds long.
        QCOMPARE(snapshot.days[5].date.secsTo(snapshot.days[6].date), 23 * 3600);
    }

    void countsEveryEventOnItsLocalDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Lord Howe (half-hour change)") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("UTC") << QByteArray("UTC");
    }

    void countsEveryEventOnItsLocalDay()
    {
        // One event every 17 minutes across two years of transitions, in shuffled
        // order, counted against each instant's own local date.
        QFETCH(QByteArray, zone);
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        QList<ActivityEvent> events;
        // 2 × 366 × 24 × 60 / 17 gives 62,004 events, one every 17 minutes from the first instant
        // of 2024.
        for (qint64 step = 0; step < 2 * 366 * 24 * 60 / 17; ++step) {
            events.append(logged(start.addSecs(step * 17 * 60)));
        }
        // Reversing only the first half leaves the log unsorted while keeping the latest event
        // last.
        std::reverse(events.begin(), events.begin() + events.size() / 2);
        const QDateTime now = events.last().occurredAt.addDays(1);
        QHash<QDate, qint64> expected;
        for (const ActivityEvent& e : events) {
            ++expected[e.occurredAt.toTimeZone(timeZone).date()];
        }
        // 800 days reaches back past 1 January 2024, so every event falls inside the window.
        const DashboardSnapshot snapshot = ActivityAnalytics::snapshot(events, 0, 800, now, timeZone);
        qint64 counted = 0;
        for (const DailyActivity& day : snapshot.days) {
            const QDate date = day.date.toTimeZone(timeZone).date();
            // Days with no events expect 0, because `value` gives 0 for a missing date.
            QCOMPARE(day.reviewed, expected.value(date));
            counted += day.reviewed;
        }
        // The totals must match, so no event is dropped or counted twice at a zone transition.
        QCOMPARE(counted, events.size());
    }
};

QTEST_GUILESS_MAIN(ActivityAnalyticsTest)
#include "tst_activityanalytics.moc"
