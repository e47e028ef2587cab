/*
 * Maps each failure kind of a Codex run to the Russian text shown to the learner, and keeps the
 * kind, the exit code and the raw error output next to that text.
 */
#include "CodexTranslationError.h"

namespace {

QString describe(CodexTranslationError::Kind kind, const QString& message)
{
    switch (kind) {
    case CodexTranslationError::Kind::processFailed:
        // Only processFailed uses the message: the tool's output is shown after a "Codex: " lead,
        // or a generic sentence is shown when the output is empty.
        return message.isEmpty() ? QStringLiteral("Codex не смог выполнить перевод")
                                 : QStringLiteral("Codex: ") + message;
    case CodexTranslationError::Kind::executableNotFound:
        return QStringLiteral("Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex");
    case CodexTranslationError::Kind::timedOut:
        return QStringLiteral("Codex отвечает слишком долго — перевод можно ввести вручную");
    case CodexTranslationError::Kind::invalidOutput:
        return QStringLiteral("Codex вернул ответ в неожиданном формате");
    case CodexTranslationError::Kind::contextTooLong:
        return QStringLiteral("Контекст перевода слишком длинный");
    }
    // Reached only for a value outside the enum.
    Q_UNREACHABLE();
}

} // namespace

// Delegates with code 0 and an empty message, which every kind except processFailed ignores.
CodexTranslationError::CodexTranslationError(Kind kind) : CodexTranslationError(kind, 0, {}) {}

CodexTranslationError::CodexTranslationError(Kind kind, int code, QString message)
    : LexorinError(describe(kind, message)), m_kind(kind), m_code(code), m_message(std::move(message))
{
}

CodexTranslationError CodexTranslationError::processFailed(int code, const QString& message)
{
    return CodexTranslationError(Kind::processFailed, code, message);
}
