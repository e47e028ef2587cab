#pragma once

#include <QString>

#include <array>
#include <optional>

// How well the learner recalled a card; also the order of the rating buttons.
enum class ReviewRating : int { again = 0, hard = 1, good = 2, easy = 3 };

namespace ReviewRatings {

inline constexpr std::array<ReviewRating, 4> all{ReviewRating::again, ReviewRating::hard, ReviewRating::good,
                                                 ReviewRating::easy};

// "Не вспомнил", "С трудом", "Вспомнил", "Легко".
QString title(ReviewRating rating);

// 0 to 3 give a rating; any other value gives nothing.
std::optional<ReviewRating> fromRawValue(qint64 rawValue);

// The English word used on command lines and in logs: again, hard, good, easy.
QString name(ReviewRating rating);
std::optional<ReviewRating> fromName(QStringView name);

} // namespace ReviewRatings
