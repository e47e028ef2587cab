#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <stop_token>

// What a voice game waits for: the answer it expects and the learner's other terms. An
// offline recogniser decodes against them; a transcription server ignores them.
struct SpeechExpectation {
    QString expected;            // empty: nothing in particular
    QStringList otherTerms;      // the learner's other deck terms, heard as themselves
    bool withinSentence = false; // the expected text may come inside a sentence of the learner's own
};

struct RecognitionRequest {
    QString locale; // "en-US", "ru-RU", ...
    SpeechExpectation expectation;
};

// One decode of a recording.
struct SpeechRecognition {
    QString transcript;
    // False when the recogniser could not tell what was said: "not recognised, try
    // again", never a guess shown as the answer.
    bool recognised = false;
};

// Turns a whole recording (16 kHz mono signed 16-bit little-endian samples) into text.
// Called again on a growing recording for a live transcript; each call stands alone.
// Throws SpeechRecognitionError, NetworkError, or CancellationError on a stop.
class SpeechRecognizing {
public:
    virtual ~SpeechRecognizing() = default;
    virtual QCoro::Task<SpeechRecognition> recognize(QByteArray samples, RecognitionRequest request,
                                                     std::stop_token stop) = 0;
};

namespace SpeechLocale {
// The two-letter language of a locale identifier: "en-US" and "en_GB" give "en".
QString language(const QString& locale);
} // namespace SpeechLocale
