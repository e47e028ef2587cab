#pragma once

#include <QString>

// User-perceived characters: a letter with a combining accent, or an emoji with its
// skin-tone modifier, is one character.
namespace Graphemes {

qsizetype count(const QString& text);
QString first(const QString& text);
// At most the first `count` characters.
QString prefix(const QString& text, qsizetype count);

} // namespace Graphemes
