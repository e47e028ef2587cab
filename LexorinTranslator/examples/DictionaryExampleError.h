#pragma once

#include "common/LexorinError.h"

// The offline dictionary could not give examples.
class DictionaryExampleError : public LexorinError {
public:
    enum class Kind {
        noDictionary, // neither Mueller's nor FreeDict's dictionary is installed
        noExamples,   // the dictionaries hold no example that uses the term
    };

    explicit DictionaryExampleError(Kind kind)
        : LexorinError(kind == Kind::noDictionary
                           ? QStringLiteral("Офлайн-словарь не установлен (пакет mueller7-dict)")
                           : QStringLiteral("В офлайн-словаре нет примеров с этим словом")),
          m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
