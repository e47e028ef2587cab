#pragma once

#include "common/LexorinError.h"

// The failures every translator shares.
class TranslationError : public LexorinError {
public:
    enum class Kind { serviceRejected, emptyInput, inputTooLong, invalidResponse, emptyTranslation };

    explicit TranslationError(Kind kind);
    // A service answered with a status that is not success (HTTP or its own).
    static TranslationError serviceRejected(qint64 status);

    Kind kind() const noexcept { return m_kind; }
    qint64 status() const noexcept { return m_status; }

private:
    TranslationError(Kind kind, qint64 status);

    Kind m_kind;
    qint64 m_status = 0;
};
