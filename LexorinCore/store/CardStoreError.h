#pragma once

#include "common/LexorinError.h"

// Failures of the card store that the learner can act on.
class CardStoreError : public LexorinError {
public:
    enum class Kind { missingEnglish, missingTranslation, cardNotFound, unreadableData };

    explicit CardStoreError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    static QString descriptionFor(Kind kind);

private:
    Kind m_kind;
};
