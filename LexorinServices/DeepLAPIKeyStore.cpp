/*
 * Stores and reads the DeepL key through one fixed KeychainItem, throwing DeepLAPIKeyStoreError
 * for either a refused key or a failed write.
 */
#include "DeepLAPIKeyStore.h"

#include "KeychainItem.h"
#include "common/Graphemes.h"

DeepLAPIKeyStoreError::DeepLAPIKeyStoreError(Kind kind, int status)
    : LexorinError(kind == Kind::invalidKey
                       ? QStringLiteral("Проверьте DeepL API key")
                       : QStringLiteral("Не удалось сохранить ключ в хранилище паролей (%1)").arg(status)),
      m_kind(kind), m_status(status)
{
}

namespace DeepLAPIKeyStore {

std::optional<QString> load()
{
    return KeychainItem(service, account).load();
}

void save(const QString& key)
{
    const QString trimmed = key.trimmed();
    // Length is counted in graphemes after trimming, not in UTF-16 units. For example, a
    // 19-character key padded with spaces is refused, and whatever key was stored before stays as
    // it was.
    if (Graphemes::count(trimmed) < shortestKey) {
        throw DeepLAPIKeyStoreError(DeepLAPIKeyStoreError::Kind::invalidKey);
    }
    const int status = KeychainItem(service, account).save(trimmed);
    if (status != 0) {
        throw DeepLAPIKeyStoreError(DeepLAPIKeyStoreError::Kind::keychain, status);
    }
}

} // namespace DeepLAPIKeyStore
