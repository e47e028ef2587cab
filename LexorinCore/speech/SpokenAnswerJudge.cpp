/*
 * Turns a recognition and the expected text into a verdict. verdict sets aside unrecognised or
 * blank transcripts, then answerMatches applies the ActiveVocabularyEvaluator rules. For phrases
 * of several words it also allows a looser match with reducible words dropped from both sides.
 */
#include "SpokenAnswerJudge.h"

#include "learning/ActiveVocabularyEvaluator.h"

#include <QSet>

#include <algorithm>

namespace SpokenAnswerJudge {

Verdict verdict(const SpeechRecognition& recognition, const QString& expected)
{
    const QString transcript = recognition.transcript.trimmed();
    if (!recognition.recognised || transcript.isEmpty()) {
        return Verdict::notRecognised;
    }
    return answerMatches(transcript, expected) ? Verdict::correct : Verdict::wrong;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::correct:
        return QStringLiteral("correct");
    case Verdict::wrong:
        return QStringLiteral("wrong");
    case Verdict::notRecognised:
        return QStringLiteral("not recognised");
    }
    Q_UNREACHABLE();
}

bool answerMatches(const QString& transcript, const QString& expected)
{
    if (ActiveVocabularyEvaluator::isCorrect(transcript, expected) ||
        ActiveVocabularyEvaluator::sentenceUsesTarget(transcript, expected)) {
        return true;
    }
    const QStringList expectedWords = ActiveVocabularyEvaluator::words(expected);
    const QStringList reduced = withoutReducibleWords(expectedWords);
    // A single word, or a phrase with nothing reducible, has nothing to loosen, and the strict
    // checks above already failed.
    if (expectedWords.size() < 2 || reduced == expectedWords) {
        return false;
    }
    const QStringList heard = withoutReducibleWords(ActiveVocabularyEvaluator::words(transcript));
    // The reduced phrase must appear as an unbroken run. Expected ["look", "forward", "to"]
    // reduces to ["look", "forward"], which is found in heard ["i", "look", "forward", "it"].
    return std::search(heard.begin(), heard.end(), reduced.begin(), reduced.end()) != heard.end();
}

bool isReducible(const QString& word)
{
    static const QSet<QString> reducible{QStringLiteral("a"),  QStringLiteral("an"), QStringLiteral("the"),
                                         QStringLiteral("to"), QStringLiteral("of"), QStringLiteral("and")};
    // The lookup is exact, so only these lower-case spellings count.
    return reducible.contains(word);
}

QStringList withoutReducibleWords(const QStringList& words)
{
    QStringList kept = words;
    kept.removeIf([](const QString& word) { return isReducible(word); });
    // A phrase made only of reducible words, such as ["to", "the"], is kept whole, so there is
    // still something to match.
    return kept.isEmpty() ? words : kept;
}

} // namespace SpokenAnswerJudge
