#include "HeadwordKey.h"

#include "common/TextFolding.h"

namespace HeadwordKey {

namespace {

QString keyOf(QStringView text, bool hyphenIsSpace)
{
    const QString folded = TextFolding::fold(text);
    QString key;
    key.reserve(folded.size());
    bool pendingSpace = false;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber()) {
            if (pendingSpace && !key.isEmpty()) {
                key += u' ';
            }
            pendingSpace = false;
            key += c;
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

} // namespace HeadwordKey
