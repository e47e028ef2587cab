/*
 * Builds the lookup keys for headwords. Both public keys come from keyOf() on the folded text and
 * differ only in whether hyphens separate words. apostrophesAgree() compares a variant of the key
 * that keeps apostrophes.
 */
#include "HeadwordKey.h"

#include "common/TextFolding.h"

#include <algorithm>

namespace HeadwordKey {

namespace {

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019' || c == u'\u2018' || c == u'\u02BC';
}

QString keyOf(QStringView text, bool hyphenIsSpace, bool keepApostrophes = false)
{
    const QString folded = TextFolding::fold(text);
    QString key;
    key.reserve(folded.size());
    bool pendingSpace = false;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber() || (keepApostrophes && isApostrophe(c))) {
            // A separator becomes one space only between kept characters, so leading, trailing and
            // repeated separators vanish: " set  up- " gives "set up" when hyphens count as
            // spaces.
            if (pendingSpace && !key.isEmpty()) {
                key += u' ';
            }
            pendingSpace = false;
            // Every kind of apostrophe becomes the ASCII one, so "it’s" and "it's" give the same
            // key.
            key += isApostrophe(c) ? QChar(u'\'') : c;
        } else if (c.isSpace() || (hyphenIsSpace && (c == u'-' || c == u'\u2010' || c == u'\u2011'))) {
            pendingSpace = true;
        }
    }
    return key;
}

} // namespace

QString of(QStringView text)
{
    return keyOf(text, false);
}

QString spacedOf(QStringView text)
{
    return keyOf(text, true);
}

bool apostrophesAgree(QStringView text, QStringView headword)
{
    if (std::none_of(text.begin(), text.end(), isApostrophe)) {
        return true;
    }
    return keyOf(text, false, true) == keyOf(headword, false, true);
}

} // namespace HeadwordKey
