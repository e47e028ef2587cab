/*
 * Rejects empty or overlong English input and returns it trimmed, measuring length in the unit the
 * caller chooses.
 */
#include "TranslationInput.h"

#include "TranslationError.h"
#include "common/Graphemes.h"

namespace TranslationInput {

QString checked(const QString& text, Measure measure)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw TranslationError(TranslationError::Kind::emptyInput);
    }
    // The limit is applied after trimming. For example, 300 Cyrillic letters count as 300
    // characters but 600 UTF-8 bytes, so only the byte measure throws inputTooLong.
    const qsizetype size =
        measure == Measure::characters ? Graphemes::count(trimmed) : trimmed.toUtf8().size();
    if (size > limit) {
        throw TranslationError(TranslationError::Kind::inputTooLong);
    }
    return trimmed;
}

} // namespace TranslationInput
