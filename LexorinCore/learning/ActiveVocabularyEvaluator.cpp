/*
 * Judges a card's move from recognising a term to producing it, and compares learner input with
 * the term at the word level. words() is the shared normaliser: isCorrect and sentenceUsesTarget
 * both compare the word lists it builds, so changing it changes both. stage and progress read the
 * card's counters against the three thresholds, and hint masks the term piece by piece.
 */
#include "ActiveVocabularyEvaluator.h"

#include "common/CalendarDay.h"
#include "common/Graphemes.h"
#include "common/TextFolding.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

constexpr char16_t rightSingleQuotationMark = u'\u2019';
constexpr char16_t bullet = u'\u2022';

bool isLetterMarkOrDigit(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

qsizetype distinctCount(const QStringList& keys)
{
    // A day logged twice counts once: the keys A, A, B give two practice days.
    return QSet<QString>(keys.begin(), keys.end()).size();
}

} // namespace

QStringList ActiveVocabularyEvaluator::words(const QString& text)
{
    const QString folded = TextFolding::fold(text).toLower();
    QString separated;
    separated.reserve(folded.size());
    for (const char32_t codePoint : folded.toUcs4()) {
        // Both apostrophe forms become the straight one, so "don’t" and "don't" give the same
        // word, and keeping it inside words stops "don't" splitting into "don" and "t".
        if (codePoint == rightSingleQuotationMark || codePoint == U'\'') {
            separated.append(u'\'');
        } else if (isLetterMarkOrDigit(codePoint)) {
            separated.append(QString::fromUcs4(&codePoint, 1));
        } else {
            separated.append(u' ');
        }
    }
    // SkipEmptyParts drops the gaps left by leading, trailing or repeated separators, so "!!"
    // gives no words at all.
    return separated.split(u' ', Qt::SkipEmptyParts);
}

namespace {

// The raw pieces of a text between runs of Unicode white space.
QStringList whitespaceSeparated(const QString& text)
{
    QStringList pieces;
    qsizetype start = -1;
    // Running the index up to text.size() treats the end as a separator and flushes the last
    // piece; `start` is -1 while between pieces.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        const bool separator = index == text.size() || text[index].isSpace();
        if (separator && start >= 0) {
            pieces.append(text.mid(start, index - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = index;
        }
    }
    return pieces;
}

} // namespace

namespace ActiveVocabularyEvaluator {

ActiveVocabularyStage stage(const Card& card)
{
    // All three thresholds must hold together: six correct recalls spread over only two days leave
    // the card building.
    if (card.productiveCorrect >= requiredCorrectRecalls &&
        distinctCount(card.productivePracticeDays) >= requiredPracticeDays &&
        card.contextUses >= requiredContextUses) {
        return ActiveVocabularyStage::active;
    }
    // A context use without any recall attempt still counts as practice.
    if (card.productiveAttempts >= 1 || card.contextUses >= 1) {
        return ActiveVocabularyStage::building;
    }
    return ActiveVocabularyStage::passive;
}

double progress(const Card& card)
{
    // Counters read from a file may be negative; a share never drops below 0.
    const auto share = [](double value) {
        return std::clamp(value, 0.0, 1.0);
    };
    const double recalls = share(double(card.productiveCorrect) / double(requiredCorrectRecalls));
    const double days =
        share(double(distinctCount(card.productivePracticeDays)) / double(requiredPracticeDays));
    // Halving is the share of requiredContextUses only while that constant is 2. Example: 3
    // recalls, 1 day and 1 context use give (0.6 + 0.333 + 0.5) / 3 ≈ 0.48.
    const double contexts = share(double(card.contextUses) * 0.5);
    return (recalls + days + contexts) / 3.0;
}

QString practiceDayKey(const QDateTime& instant, const QTimeZone& timeZone)
{
    return CalendarDay::dayKey(instant, timeZone);
}

bool isCorrect(const QString& answer, const QString& expected)
{
    const QString spoken = words(answer).join(u' ');
    // Joining the words makes spacing and punctuation irrelevant; an answer with no words is
    // rejected even when the expected term has none either.
    return !spoken.isEmpty() && spoken == words(expected).join(u' ');
}

bool sentenceUsesTarget(const QString& sentence, const QString& target)
{
    const QStringList sentenceWords = words(sentence);
    const QStringList targetWords = words(target);
    // Empty lists are rejected first because std::search with an empty pattern reports a match at
    // the start.
    if (sentenceWords.isEmpty() || targetWords.isEmpty() || targetWords.size() > sentenceWords.size()) {
        return false;
    }
    return std::search(sentenceWords.begin(), sentenceWords.end(), targetWords.begin(), targetWords.end()) !=
           sentenceWords.end();
}

QString hint(const QString& term)
{
    QStringList hinted;
    for (const QString& word : whitespaceSeparated(term)) {
        // Splitting on white space, unlike words(), keeps punctuation inside a piece, so "don't"
        // is masked as one piece; a piece of one grapheme gets no bullets.
        hinted.append(Graphemes::first(word) + QString(Graphemes::count(word) - 1, bullet));
    }
    return hinted.join(u' ');
}

} // namespace ActiveVocabularyEvaluator
