/*
 * Maps each store failure kind to the Russian message the learner sees, hands it to LexorinError,
 * and keeps the kind for callers that branch on it.
 */
#include "CardStoreError.h"

CardStoreError::CardStoreError(Kind kind) : LexorinError(descriptionFor(kind)), m_kind(kind) {}

QString CardStoreError::descriptionFor(Kind kind)
{
    switch (kind) {
    case Kind::missingEnglish:
        return QStringLiteral("Введите английское слово");
    case Kind::missingTranslation:
        return QStringLiteral("Добавьте перевод");
    case Kind::cardNotFound:
        return QStringLiteral("Карточка не найдена");
    case Kind::unreadableData:
        return QStringLiteral("Не удалось прочитать локальную колоду");
    }
    Q_UNREACHABLE();
}
