/*
 * Computes a card's next review state from a rating. The rating sets repetitions, ease and the
 * interval in days; the due time then follows from that interval in the learner's calendar, or
 * lapseMinutes later for again. intervalDescription runs the same schedule to label each rating,
 * so the label matches what that rating would store.
 */
#include "ReviewScheduler.h"

#include "common/CalendarDay.h"
#include "common/InternetDateTime.h"
#include "common/RussianText.h"
#include "common/Saturating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double lowestEase = 1.3;
constexpr double highestEase = 3.0;
constexpr qint64 lapseMinutes = 10;

// Round half away from zero into 64 bits; values that do not fit are clamped
// (they lie far outside any real schedule, but must not crash).
qint64 roundToInteger(double value)
{
    // Doubles at or beyond 2^63 do not fit in qint64; NaN also maps to the maximum so a corrupt
    // ease cannot reach the cast.
    constexpr double limit = 9'223'372'036'854'775'808.0; // 2^63
    const double rounded = std::round(value);
    if (std::isnan(rounded) || rounded >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    if (rounded < -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(rounded);
}

// The due time; a date the calendar cannot give leaves the card due at `now`.
QDateTime dueAfterDays(const QDateTime& now, qint64 days, const QTimeZone& timeZone)
{
    return CalendarDay::addingDays(now, days, timeZone).value_or(now);
}

QDateTime dueAfterLapse(const QDateTime& now)
{
    const QDateTime due = now.addSecs(lapseMinutes * 60);
    return InternetDateTime::isRepresentable(due) ? due : now;
}

} // namespace

namespace ReviewScheduler {

Card schedule(const Card& card, ReviewRating rating, const QDateTime& now, const QTimeZone& timeZone)
{
    Card next = card;
    const double ease = card.easeFactor;
    // An interval of 0 or less, as after a lapse, counts as one day so the multipliers still
    // apply: hard then gives round(1.2) = 1.
    const double interval = static_cast<double>(std::max<qint64>(card.intervalDays, 1));
    const qint64 repetitions = card.repetitions;

    switch (rating) {
    case ReviewRating::again:
        next.repetitions = 0;
        next.easeFactor = std::max(ease - 0.2, lowestEase);
        next.intervalDays = 0;
        break;
    case ReviewRating::hard:
        next.repetitions = saturatingIncrement(repetitions);
        next.easeFactor = std::max(ease - 0.15, lowestEase);
        // Example: an interval of 10 gives round(12.0) = 12 days; the floor of 1 holds for the
        // smallest intervals.
        next.intervalDays = std::max<qint64>(roundToInteger(interval * 1.2), 1);
        break;
    case ReviewRating::good:
        next.repetitions = saturatingIncrement(repetitions);
        // Good leaves the ease unchanged, and the first two successes use fixed steps of 1 and 3
        // days whatever the ease.
        if (repetitions == 0) {
            next.intervalDays = 1;
        } else if (repetitions == 1) {
            next.intervalDays = 3;
        } else {
            // Example: ease 2.5 and interval 3 give round(7.5) = 8 days; the floor of 4 keeps this
            // step beyond the previous one's 3 days.
            next.intervalDays = std::max<qint64>(roundToInteger(ease * interval), 4);
        }
        break;
    case ReviewRating::easy: {
        // Easy applies the raised ease at once: ease 2.5 becomes 2.65, and an interval of 10 gives
        // round(34.45) = 34 days.
        const double newEase = std::min(ease + 0.15, highestEase);
        next.repetitions = saturatingIncrement(repetitions);
        next.easeFactor = newEase;
        next.intervalDays =
            repetitions == 0 ? 4 : std::max<qint64>(roundToInteger(newEase * interval * 1.3), 5);
        break;
    }
    }

    next.nextReviewAt =
        rating == ReviewRating::again ? dueAfterLapse(now) : dueAfterDays(now, next.intervalDays, timeZone);
    next.updatedAt = now;
    return next;
}

QString intervalDescription(const Card& card, ReviewRating rating, const QDateTime& now,
                            const QTimeZone& timeZone)
{
    const qint64 days = schedule(card, rating, now, timeZone).intervalDays;
    // Only again yields fewer than one day, since every other branch has a floor of at least 1, so
    // this label shows the lapse wait of lapseMinutes.
    if (days < 1) {
        return QStringLiteral("10 мин");
    }
    return QString::number(days) + RussianText::pluralWord(days, QStringLiteral(" день"),
                                                           QStringLiteral(" дня"), QStringLiteral(" дней"));
}

} // namespace ReviewScheduler
