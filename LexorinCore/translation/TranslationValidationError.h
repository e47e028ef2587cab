/*
 * An error for a translator answer that has no Russian text. It carries a fixed Russian message
 * and a kind with a single value.
 */
#pragma once

#include "common/LexorinError.h"

// A translator answered, but not in Russian.
class TranslationValidationError : public LexorinError {
public:
    enum class Kind { missingRussianText };

    explicit TranslationValidationError(Kind kind = Kind::missingRussianText)
        : LexorinError(QStringLiteral("Перевод не содержит русских слов")), m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
