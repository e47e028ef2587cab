#pragma once

#include "common/LexorinError.h"

// Failures of speech recognition, with the text the voice games show.
class SpeechRecognitionError : public LexorinError {
public:
    enum class Kind {
        unavailable,     // no recogniser for the language (Russian without a server)
        unknownWords,    // the offline recogniser's dictionary lacks a word of the answer
        serverRejected,  // the transcription server answered a status outside 200 to 299
        invalidAnswer,   // its answer was not a transcription
        unreadableAudio, // a recording that is not 16-bit PCM WAV
    };

    explicit SpeechRecognitionError(Kind kind, int status = 0);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

    // Shown when the offline judge heard something other than the expected answer.
    static QString notRecognisedText();

private:
    Kind m_kind;
    int m_status = 0;
};
