/*
 * Tests text for Russian letters and picks Russian plural forms by the last two digits of a count;
 * countPhrase and the card and word counts build on that choice.
 */
#include "RussianText.h"

#include <algorithm>

namespace RussianText {

bool containsRussianLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        // А through я form one contiguous run of code units, while Ё and ё lie outside it and are
        // checked separately.
        return (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
    });
}

QString pluralWord(qint64 count, const QString& one, const QString& few, const QString& many)
{
    // The magnitude decides; a remainder is below 100, so negating it cannot overflow.
    const qint64 lastTwo = count < 0 ? -(count % 100) : count % 100;
    const qint64 last = lastTwo % 10;
    // Teens are checked first so that 11 to 14 never take `one` or `few`: 112 gives many, 121
    // gives one and -3 gives few.
    if (lastTwo >= 11 && lastTwo <= 14) {
        return many;
    }
    if (last == 1) {
        return one;
    }
    if (last >= 2 && last <= 4) {
        return few;
    }
    return many;
}

QString countPhrase(qint64 count, const QString& one, const QString& few, const QString& many)
{
    return QString::number(count) + u' ' + pluralWord(count, one, few, many);
}

QString cardCount(qint64 count)
{
    return countPhrase(count, QStringLiteral("карточка"), QStringLiteral("карточки"),
                       QStringLiteral("карточек"));
}

QString wordCount(qint64 count)
{
    return countPhrase(count, QStringLiteral("слово"), QStringLiteral("слова"), QStringLiteral("слов"));
}

} // namespace RussianText
