/*
 * Maps review ratings to button titles, stored integers and command-line names; fromName inverts
 * name by trying each rating of `all` in order, so the two must stay in step.
 */
#include "ReviewRating.h"

namespace ReviewRatings {

QString title(ReviewRating rating)
{
    switch (rating) {
    case ReviewRating::again:
        return QStringLiteral("Не вспомнил");
    case ReviewRating::hard:
        return QStringLiteral("С трудом");
    case ReviewRating::good:
        return QStringLiteral("Вспомнил");
    case ReviewRating::easy:
        return QStringLiteral("Легко");
    }
    Q_UNREACHABLE();
}

std::optional<ReviewRating> fromRawValue(qint64 rawValue)
{
    // Only 0 to 3 are enumerators; any other stored number is rejected before the cast.
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<ReviewRating>(rawValue);
}

QString name(ReviewRating rating)
{
    switch (rating) {
    case ReviewRating::again:
        return QStringLiteral("again");
    case ReviewRating::hard:
        return QStringLiteral("hard");
    case ReviewRating::good:
        return QStringLiteral("good");
    case ReviewRating::easy:
        return QStringLiteral("easy");
    }
    Q_UNREACHABLE();
}

std::optional<ReviewRating> fromName(QStringView text)
{
    for (ReviewRating rating : all) {
        // Matching is exact and case-sensitive: "good" is accepted, "Good" is not.
        if (text == name(rating)) {
            return rating;
        }
    }
    return std::nullopt;
}

} // namespace ReviewRatings
