/*
 * Derives day keys and day offsets in a given time zone, built on QDate and QDateTime.
 */
#include "CalendarDay.h"

#include "InternetDateTime.h"

namespace {

// Far beyond any real interval and well inside what QDate can add without overflow.
constexpr qint64 largestDayStep = 4'000'000;

} // namespace

namespace CalendarDay {

QString dayKey(const QDateTime& instant, const QTimeZone& timeZone)
{
    const QDate date = instant.toTimeZone(timeZone).date();
    if (!date.isValid()) {
        // An instant with no valid date in the zone gets a fixed all-zero key instead of a
        // malformed one.
        return QStringLiteral("0000-00-00");
    }
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::optional<QDateTime> addingDays(const QDateTime& instant, qint64 days, const QTimeZone& timeZone)
{
    // For example, a step of 4,000,001 days or an invalid instant gives nothing and never reaches
    // QDate.
    if (!instant.isValid() || days > largestDayStep || days < -largestDayStep) {
        return std::nullopt;
    }
    // Adding the days in the zone keeps the wall-clock time across a daylight-saving change, and
    // the result is stored in UTC.
    const QDateTime result = instant.toTimeZone(timeZone).addDays(days).toUTC();
    if (!InternetDateTime::isRepresentable(result)) {
        return std::nullopt;
    }
    return result;
}

QTimeZone currentTimeZone()
{
    return QTimeZone::systemTimeZone();
}

} // namespace CalendarDay
