/*
 * Turns each kind of deck-generation failure into its fixed Russian message for the learner.
 */
#include "RecommendedDeckGenerationError.h"

namespace {

QString describe(RecommendedDeckGenerationError::Kind kind)
{
    switch (kind) {
    case RecommendedDeckGenerationError::Kind::invalidWordCount:
        return QStringLiteral("Размер тематической колоды должен быть от 50 до 100 слов");
    case RecommendedDeckGenerationError::Kind::invalidOutput:
        return QStringLiteral("Codex не смог собрать корректную тематическую колоду");
    }
    // Only a value outside the enum gets here.
    Q_UNREACHABLE();
}

} // namespace

RecommendedDeckGenerationError::RecommendedDeckGenerationError(Kind kind)
    : LexorinError(describe(kind)), m_kind(kind)
{
}
