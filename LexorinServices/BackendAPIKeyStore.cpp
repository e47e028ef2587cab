/*
 * Stores and reads the backend token through one fixed KeychainItem. save trims first, removes the
 * entry for a blank token without looking at the removal's status, and throws
 * BackendAPIKeyStoreError carrying the store's non-zero code when writing fails.
 */
#include "BackendAPIKeyStore.h"

#include "KeychainItem.h"

BackendAPIKeyStoreError::BackendAPIKeyStoreError(int status)
    : LexorinError(QStringLiteral("Не удалось сохранить backend token в хранилище паролей (%1)").arg(status)),
      m_status(status)
{
}

namespace BackendAPIKeyStore {

std::optional<QString> load()
{
    return KeychainItem(service, account).load();
}

void save(const QString& token)
{
    const QString trimmed = token.trimmed();
    const KeychainItem item(service, account);
    if (trimmed.isEmpty()) {
        item.remove(); // nothing stored is as good as removed
        return;
    }
    const int status = item.save(trimmed);
    if (status != 0) {
        throw BackendAPIKeyStoreError(status);
    }
}

} // namespace BackendAPIKeyStore
