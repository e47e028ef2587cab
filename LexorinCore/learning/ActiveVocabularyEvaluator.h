#pragma once

#include "ActiveVocabularyStage.h"
#include "store/Card.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The rules that move a card from passive to active vocabulary, and the tolerant
// comparison of what the learner said or wrote with the card's term. Pure functions.
namespace ActiveVocabularyEvaluator {

inline constexpr qint64 requiredCorrectRecalls = 5;
inline constexpr qint64 requiredPracticeDays = 3;
inline constexpr qint64 requiredContextUses = 2;

// Active once every threshold is met; building after any practice; passive before.
ActiveVocabularyStage stage(const Card& card);

// The mean of the three thresholds' shares, each capped at 1: from 0 to 1.
double progress(const Card& card);

// "YYYY-MM-DD" of the instant's date in the learner's time zone.
QString practiceDayKey(const QDateTime& instant, const QTimeZone& timeZone);

// The words of a text as the comparisons see them: folded (case and accents gone),
// curly apostrophes made straight, and everything but letters, marks, digits and
// apostrophes separating words ("Don’t-stop!" gives don't, stop).
QStringList words(const QString& text);

// The answer names the term: the same words in the same order, ignoring case,
// accents, punctuation, curly apostrophes and spacing. An empty answer never does.
bool isCorrect(const QString& answer, const QString& expected);

// The sentence uses the term as whole words: one word anywhere, or all of a
// several-word term adjacent and in order.
bool sentenceUsesTarget(const QString& sentence, const QString& target);

// Each word as its first character and one bullet for every further character
// ("apple pie" gives "a•••• p••").
QString hint(const QString& term);

} // namespace ActiveVocabularyEvaluator
