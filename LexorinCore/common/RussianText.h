#pragma once

#include <QString>
#include <QStringView>

namespace RussianText {

// Whether the text has at least one letter of the Russian alphabet
// (А-Я, а-я, Ё, ё: the 66 letters, nothing else of the Cyrillic block).
bool containsRussianLetter(QStringView text);

// The Russian plural word for a count: `one` for 1, 21, 101; `few` for 2-4, 22-24;
// `many` for 0, 5-20, 25-30, 111-114 and so on.
QString pluralWord(qint64 count, const QString& one, const QString& few, const QString& many);
// The count with its word: "1 карточка", "2 карточки", "5 карточек".
QString countPhrase(qint64 count, const QString& one, const QString& few, const QString& many);
// The counts the screens and the command line show most.
QString cardCount(qint64 count);
QString wordCount(qint64 count);

} // namespace RussianText
