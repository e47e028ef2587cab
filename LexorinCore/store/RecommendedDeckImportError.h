#pragma once

#include "common/LexorinError.h"

// Failures of importing or deleting a topic deck.
class RecommendedDeckImportError : public LexorinError {
public:
    enum class Kind { invalidDeckID, invalidEntries };

    explicit RecommendedDeckImportError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    static QString descriptionFor(Kind kind);

private:
    Kind m_kind;
};
