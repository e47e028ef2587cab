#pragma once

#include "ReviewRating.h"
#include "store/Card.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Spaced repetition: turns a card's schedule and a rating into the next schedule.
// Pure: no storage, no clock; days are calendar days in the given time zone.
namespace ReviewScheduler {

// A copy of the card with repetitions, interval, ease, due time and updatedAt set by
// the rating; every other field is left as it was.
Card schedule(const Card& card, ReviewRating rating, const QDateTime& now, const QTimeZone& timeZone);

// The interval `schedule` would give, as the rating buttons show it:
// "10 мин" after a lapse, otherwise "1 день", "3 дня", "5 дней" and so on.
QString intervalDescription(const Card& card, ReviewRating rating, const QDateTime& now,
                            const QTimeZone& timeZone);

} // namespace ReviewScheduler
