#pragma once

#include "common/LexorinError.h"

#include <QString>

#include <optional>

class DeepLAPIKeyStoreError : public LexorinError {
public:
    enum class Kind { invalidKey, keychain };

    explicit DeepLAPIKeyStoreError(Kind kind, int status = 0);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

// The learner's DeepL API key in the desktop's secret store.
namespace DeepLAPIKeyStore {

inline const QString service = QStringLiteral("com.lexorin.mac.deepl");
inline const QString account = QStringLiteral("translation-api-key");
inline constexpr qsizetype shortestKey = 20;

std::optional<QString> load();
// Trims the key; one shorter than 20 characters is refused and nothing is stored.
void save(const QString& key);

} // namespace DeepLAPIKeyStore
