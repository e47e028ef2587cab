/*
 * Builds the tutor's opening text. The cards are ordered through pointers into the given list, the
 * first 30 become "english — russian" entries joined by "; ", and the result wraps them with the
 * learner's context and the spoken-session instructions.
 */
#include "TutorLearningContext.h"

#include <algorithm>

QString tutorLearningContext(const QList<Card>& cards, const QString& context)
{
    // Pointers are sorted instead of copies of the cards, which are only read and must not change
    // during the call.
    QList<const Card*> ordered;
    ordered.reserve(cards.size());
    for (const Card& card : cards) {
        ordered.append(&card);
    }
    // A stable sort keeps equal cards in their list order, so the same cards always give the same
    // text.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Card* left, const Card* right) {
        if (left->nextReviewAt != right->nextReviewAt) {
            return left->nextReviewAt < right->nextReviewAt;
        }
        return left->productiveCorrect < right->productiveCorrect;
    });
    QStringList words;
    for (qsizetype i = 0; i < std::min<qsizetype>(30, ordered.size()); ++i) {
        words.append(ordered[i]->english + QStringLiteral(" \u2014 ") + ordered[i]->russian);
    }
    // An empty card list gives "No saved words yet" in place of the word list.
    const QString list =
        words.isEmpty() ? QStringLiteral("No saved words yet") : words.join(QStringLiteral("; "));
    return QStringLiteral("Lexorin learning context: ") + context +
           QStringLiteral("\nThe learner's highest-priority saved vocabulary is: ") + list +
           QStringLiteral(
               ".\nBuild an oral, listening-first session around these words. Never require typing "
               "or reading an exercise.");
}
