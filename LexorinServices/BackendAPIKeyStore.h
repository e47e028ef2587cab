#pragma once

#include "common/LexorinError.h"

#include <QString>

#include <optional>

class BackendAPIKeyStoreError : public LexorinError {
public:
    enum class Kind { keychain };

    explicit BackendAPIKeyStoreError(int status);

    Kind kind() const noexcept { return Kind::keychain; }
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// The learner's backend access token in the desktop's secret store.
namespace BackendAPIKeyStore {

inline const QString service = QStringLiteral("com.lexorin.mac.backend");
inline const QString account = QStringLiteral("api-token");

std::optional<QString> load();
// Trims the token; an empty one removes the stored token.
void save(const QString& token);

} // namespace BackendAPIKeyStore
