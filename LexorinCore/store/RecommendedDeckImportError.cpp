/*
 * Builds import errors whose message is the Russian description for their kind.
 */
#include "RecommendedDeckImportError.h"

RecommendedDeckImportError::RecommendedDeckImportError(Kind kind)
    : LexorinError(descriptionFor(kind)), m_kind(kind)
{
}

QString RecommendedDeckImportError::descriptionFor(Kind kind)
{
    switch (kind) {
    case Kind::invalidDeckID:
        return QStringLiteral("Не удалось определить тематическую колоду");
    case Kind::invalidEntries:
        return QStringLiteral("Тематическая колода содержит некорректные или повторяющиеся карточки");
    }
    // Every kind returns above, so control never reaches here.
    Q_UNREACHABLE();
}
