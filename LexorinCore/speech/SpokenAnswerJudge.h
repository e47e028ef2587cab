#pragma once

#include "SpeechRecognizing.h"

#include <QString>
#include <QStringList>

// The verdict on a spoken answer, the way the voice games judge it: the transcript names
// the expected text, or uses it inside a sentence, as whole words. A recogniser that
// could not tell what was said gives "not recognised", never "wrong".
namespace SpokenAnswerJudge {

enum class Verdict { correct, wrong, notRecognised };

Verdict verdict(const SpeechRecognition& recognition, const QString& expected);
// "correct", "wrong" or "not recognised".
QString verdictText(Verdict verdict);

// Whether a heard answer names the expected text: the active-vocabulary rules (the same
// words in order, or the term inside a sentence as whole words: "pineapple" is not
// "apple"), where a phrase of several words may also lose its reducible words.
bool answerMatches(const QString& transcript, const QString& expected);

// Short function words that speech reduces to almost nothing ("look forward to", "by the
// way"): inside a phrase of several words they may go unheard.
bool isReducible(const QString& word);
// A phrase's words without its reducible ones (all of them when nothing else is left).
QStringList withoutReducibleWords(const QStringList& words);

} // namespace SpokenAnswerJudge
