/*
 * Builds the Russian description of a transport failure from its kind, passing it to LexorinError
 * while keeping the kind for callers.
 */
#include "NetworkError.h"

namespace {

QString describe(NetworkError::Kind kind, const QString& systemReason)
{
    switch (kind) {
    case NetworkError::Kind::timedOut:
        return QStringLiteral("Сервер не ответил вовремя");
    case NetworkError::Kind::connectionRefused:
        return QStringLiteral("Не удалось подключиться к серверу");
    case NetworkError::Kind::hostNotFound:
        return QStringLiteral("Сервер не найден");
    case NetworkError::Kind::other:
        break;
    }
    // Only Kind::other uses the system's reason, which is appended after a colon when there is
    // one.
    return systemReason.isEmpty() ? QStringLiteral("Ошибка сети")
                                  : QStringLiteral("Ошибка сети: %1").arg(systemReason);
}

} // namespace

NetworkError::NetworkError(Kind kind, const QString& systemReason)
    : LexorinError(describe(kind, systemReason)), m_kind(kind)
{
}
