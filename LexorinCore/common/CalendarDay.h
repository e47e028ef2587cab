#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Calendar arithmetic in the learner's time zone: a day is a calendar day, also
// across a daylight-saving change, never a fixed 86,400 seconds.
namespace CalendarDay {

// "YYYY-MM-DD" of the instant's local date in the zone, for example "2025-03-07".
QString dayKey(const QDateTime& instant, const QTimeZone& timeZone);

// The same local time of day, `days` calendar days later. Nothing when the result
// is not a date the deck can hold (invalid, or past the year 9999).
std::optional<QDateTime> addingDays(const QDateTime& instant, qint64 days, const QTimeZone& timeZone);

// The learner's current time zone.
QTimeZone currentTimeZone();

} // namespace CalendarDay
