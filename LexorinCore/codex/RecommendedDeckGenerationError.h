#pragma once

#include "common/LexorinError.h"

// A topic deck could not be generated as asked.
class RecommendedDeckGenerationError : public LexorinError {
public:
    enum class Kind { invalidWordCount, invalidOutput };

    explicit RecommendedDeckGenerationError(Kind kind);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
