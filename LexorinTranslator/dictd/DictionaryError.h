#pragma once

#include "common/LexorinError.h"

// A dictionary that cannot be read: a missing or damaged index or data file. The
// description names the file and what is wrong with it.
class DictionaryError : public LexorinError {
public:
    using LexorinError::LexorinError;
};
