/*
 * Builds the error raised when a deck snapshot upload fails. The constructor fills the readable
 * message from the kind and, for rejections only, the HTTP status, and stores both for callers to
 * inspect.
 */
#include "BackendSyncError.h"

namespace {

QString describe(BackendSyncError::Kind kind, int status)
{
    switch (kind) {
    case BackendSyncError::Kind::rejected:
        return QStringLiteral("Backend отклонил синхронизацию (HTTP %1)").arg(status);
    case BackendSyncError::Kind::invalidEndpoint:
        return QStringLiteral("Некорректный адрес backend");
    case BackendSyncError::Kind::invalidResponse:
        return QStringLiteral("Backend вернул неожиданный ответ");
    }
    // Every Kind returns inside the switch, so this marks the end as unreachable rather than
    // letting control fall off a function that returns a QString.
    Q_UNREACHABLE();
}

} // namespace

// Kinds without an HTTP answer carry status 0. The message text for them ignores the status.
BackendSyncError::BackendSyncError(Kind kind) : BackendSyncError(kind, 0) {}

BackendSyncError::BackendSyncError(Kind kind, int status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}

BackendSyncError BackendSyncError::rejected(int status)
{
    return BackendSyncError(Kind::rejected, status);
}
