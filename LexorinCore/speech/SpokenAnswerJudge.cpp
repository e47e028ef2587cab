#include "SpokenAnswerJudge.h"

#include "learning/ActiveVocabularyEvaluator.h"

SpokenAnswerJudge::Verdict SpokenAnswerJudge::verdict(const SpeechRecognition& recognition,
                                                      const QString& expected)
{
    const QString transcript = recognition.transcript.trimmed();
    if (!recognition.recognised || transcript.isEmpty()) {
        return Verdict::notRecognised;
    }
    const bool correct = ActiveVocabularyEvaluator::isCorrect(transcript, expected) ||
                         ActiveVocabularyEvaluator::sentenceUsesTarget(transcript, expected);
    return correct ? Verdict::correct : Verdict::wrong;
}

QString SpokenAnswerJudge::verdictText(Verdict verdict)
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
