#pragma once

#include <QString>

namespace RussianTranslationValidator {

// Whether the text, exactly as given, has a letter of the Russian alphabet (the 66
// letters А-Я, а-я, Ё, ё; other Cyrillic letters do not count).
bool isValid(const QString& text);

} // namespace RussianTranslationValidator
