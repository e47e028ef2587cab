/*
 * Builds the Russian message each error kind shows and passes it to LexorinError, keeping the kind
 * and HTTP status for callers that branch on them.
 */
#include "SpeechRecognitionError.h"

namespace {

QString describe(SpeechRecognitionError::Kind kind, int status)
{
    switch (kind) {
    case SpeechRecognitionError::Kind::unavailable:
        return QStringLiteral("Распознавание речи сейчас недоступно.");
    case SpeechRecognitionError::Kind::unknownWords:
        return QStringLiteral("Это слово нельзя проверить без сервера распознавания речи.");
    case SpeechRecognitionError::Kind::serverRejected:
        // Only serverRejected puts the status into its text; other kinds keep it but do not show
        // it.
        return QStringLiteral("Сервер распознавания речи ответил ошибкой (HTTP %1)").arg(status);
    case SpeechRecognitionError::Kind::invalidAnswer:
        return QStringLiteral("Сервер распознавания речи вернул неожиданный ответ");
    case SpeechRecognitionError::Kind::unreadableAudio:
        return QStringLiteral("Запись не в формате WAV с 16-битным звуком");
    }
    // Every enumerator returns above; this is reached only with a value outside the enum.
    Q_UNREACHABLE();
}

} // namespace

SpeechRecognitionError::SpeechRecognitionError(Kind kind, int status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}

// A plain text rather than an error kind, because a failed match is a verdict, not a thrown
// failure.
QString SpeechRecognitionError::notRecognisedText()
{
    return QStringLiteral("Ответ не распознан — попробуйте ещё раз.");
}
