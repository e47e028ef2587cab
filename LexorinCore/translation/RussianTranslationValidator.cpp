/*
 * Delegates wholly to RussianText::containsRussianLetter, without trimming or other changes.
 */
#include "RussianTranslationValidator.h"

#include "common/RussianText.h"

namespace RussianTranslationValidator {

bool isValid(const QString& text)
{
    return RussianText::containsRussianLetter(text);
}

} // namespace RussianTranslationValidator
