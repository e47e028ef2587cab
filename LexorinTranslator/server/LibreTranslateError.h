#pragma once

#include "common/LexorinError.h"

// What went wrong with the LibreTranslate server: it answered with an error status, it
// answered something that is not a translation, or it gave the text back unchanged.
class LibreTranslateError : public LexorinError {
public:
    enum class Kind { rejected, invalidResponse, untranslated };

    explicit LibreTranslateError(Kind kind, int status = 0);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status;
};
