#pragma once

#include "common/LexorinError.h"

// Failures of the DeepL translation API.
class DeepLTranslationError : public LexorinError {
public:
    enum class Kind { serviceRejected, missingAPIKey, invalidResponse };

    explicit DeepLTranslationError(Kind kind);
    // DeepL answered with an HTTP status outside 200 to 299, with its message if any.
    static DeepLTranslationError serviceRejected(int status, const QString& message);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }
    const QString& message() const noexcept { return m_message; }

private:
    DeepLTranslationError(Kind kind, int status, QString message);

    Kind m_kind;
    int m_status = 0;
    QString m_message;
};
