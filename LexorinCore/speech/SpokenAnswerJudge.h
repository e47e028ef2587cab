#pragma once

#include "SpeechRecognizing.h"

#include <QString>

// The verdict on a spoken answer, the way the voice games judge it: the transcript
// names the expected text, or uses it inside a sentence. A recogniser that could not
// tell what was said gives "not recognised", never "wrong".
namespace SpokenAnswerJudge {

enum class Verdict { correct, wrong, notRecognised };

Verdict verdict(const SpeechRecognition& recognition, const QString& expected);
// "correct", "wrong" or "not recognised".
QString verdictText(Verdict verdict);

} // namespace SpokenAnswerJudge
