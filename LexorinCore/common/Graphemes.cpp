/*
 * Counts and cuts text at the grapheme boundaries given by QTextBoundaryFinder, never at QChar
 * positions.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

qsizetype count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each boundary after the start closes one grapheme, so counting the boundaries counts the
    // graphemes.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString first(const QString& text)
{
    return prefix(text, 1);
}

// `end` stays at the last boundary reached, so a count of zero or less gives an empty string and a
// count past the end gives the whole text. For example, an e with a combining accent is two QChars
// but one grapheme, and a prefix of 1 keeps both QChars.
QString prefix(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace Graphemes
