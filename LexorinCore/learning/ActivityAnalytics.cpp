#include "ActivityAnalytics.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <limits>

namespace {

struct DayCounts {
    qint64 saved = 0;
    qint64 reviewed = 0;

    qint64 total() const { return saved + reviewed; }
};

qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return value % divisor != 0 && value < 0 ? quotient - 1 : quotient;
}

// Local dates of many instants in one time zone. The offset from UTC changes only at
// the zone's transitions, so the offset found for one instant serves every instant
// up to the neighbouring transitions; a long log costs a handful of zone look-ups
// instead of one per event.
class LocalDates {
public:
    explicit LocalDates(QTimeZone timeZone) : m_timeZone(std::move(timeZone)) {}

    QDate dateOf(const QDateTime& instant)
    {
        const qint64 milliseconds = instant.toMSecsSinceEpoch();
        if (milliseconds < m_validFrom || milliseconds >= m_validUntil) {
            learnOffsetAround(instant);
        }
        constexpr qint64 secondsPerDay = 86'400;
        constexpr qint64 julianDayOfEpoch = 2'440'588; // 1970-01-01
        const qint64 localSeconds = floorDivide(milliseconds, 1000) + m_offsetSeconds;
        return QDate::fromJulianDay(floorDivide(localSeconds, secondsPerDay) + julianDayOfEpoch);
    }

private:
    void learnOffsetAround(const QDateTime& instant)
    {
        m_offsetSeconds = m_timeZone.offsetFromUtc(instant);
        const qint64 milliseconds = instant.toMSecsSinceEpoch();
        if (!m_timeZone.hasTransitions()) {
            // Nothing tells how long this offset holds: use it for this instant only.
            m_validFrom = milliseconds;
            m_validUntil = milliseconds + 1;
            return;
        }
        const QTimeZone::OffsetData previous = m_timeZone.previousTransition(instant.addMSecs(1));
        const QTimeZone::OffsetData next = m_timeZone.nextTransition(instant);
        m_validFrom = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch()
                                               : std::numeric_limits<qint64>::min();
        m_validUntil =
            next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }

    QTimeZone m_timeZone;
    qint64 m_validFrom = 0;
    qint64 m_validUntil = 0; // empty until the first look-up
    qint64 m_offsetSeconds = 0;
};

} // namespace

namespace ActivityAnalytics {

DashboardSnapshot snapshot(const QList<ActivityEvent>& events, qint64 totalCards, qint64 dayCount,
                           const QDateTime& now, const QTimeZone& timeZone)
{
    const qint64 windowDays = std::max<qint64>(dayCount, 1);
    const QDate today = now.toTimeZone(timeZone).date();

    QHash<QDate, DayCounts> counts;
    LocalDates localDates(timeZone);
    for (const ActivityEvent& event : events) {
        if (event.occurredAt > now) {
            continue;
        }
        DayCounts& day = counts[localDates.dateOf(event.occurredAt)];
        if (event.kind == ActivityEvent::Kind::reviewed) {
            ++day.reviewed;
        } else {
            ++day.saved;
        }
    }

    DashboardSnapshot snapshot;
    snapshot.totalCards = totalCards;
    snapshot.days.reserve(windowDays);
    for (qint64 back = windowDays - 1; back >= 0; --back) {
        QDate day = today.addDays(-back);
        if (!day.isValid()) {
            day = today;
        }
        const DayCounts dayCounts = counts.value(day);
        snapshot.days.append(DailyActivity{day.startOfDay(timeZone), dayCounts.saved, dayCounts.reviewed});
    }

    const DayCounts todayCounts = counts.value(today);
    snapshot.todaySaved = todayCounts.saved;
    snapshot.todayReviewed = todayCounts.reviewed;

    // A day that has only just begun does not break the streak; any earlier empty day does.
    QDate day = todayCounts.total() > 0 ? today : today.addDays(-1);
    while (day.isValid() && counts.value(day).total() > 0) {
        ++snapshot.streakDays;
        day = day.addDays(-1);
    }
    return snapshot;
}

} // namespace ActivityAnalytics
