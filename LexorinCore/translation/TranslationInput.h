#pragma once

#include <QString>

// The checks every translator and generator makes on the English text before any
// work: trimmed, not empty, and within 500 units.
namespace TranslationInput {

inline constexpr qsizetype limit = 500;

enum class Measure {
    characters, // user-perceived characters (the local translator)
    utf8Bytes,  // UTF-8 bytes (every other service)
};

// The trimmed text; throws TranslationError emptyInput or inputTooLong.
QString checked(const QString& text, Measure measure);

} // namespace TranslationInput
