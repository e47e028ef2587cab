#pragma once

#include "Article.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The small text rules of dictionary articles, shared by the article parsers.
namespace ArticleText {

// Splits at `separator` outside parentheses, brackets and braces; parts are trimmed
// and empty parts dropped.
QStringList splitOutsideBrackets(QStringView text, QChar separator);

// The text without parenthesised, bracketed and braced groups, spaces collapsed.
QString withoutBracketedGroups(QStringView text);

// The segments of a sense's text: split at semicolons outside brackets, and also where
// a comma follows Russian and English starts again ("взад и вперёд, to look forward to
// smth. предвкушать"), as the dictionary sometimes writes.
QStringList segments(QStringView text);

bool isCyrillicLetter(QChar c);
bool isLatinLetter(QChar c);

// A segment of an article ("to give lessons давать уроки", "_разг. жиреть, толстеть")
// split into its English lead and its Russian rest. Labels ("_разг.") anywhere in the
// segment are dropped and reported.
struct Segment {
    QString english;
    QString russian;
    bool labelled = false;                             // a field or usage label that is not a part of speech
    PartOfSpeech partOfSpeech = PartOfSpeech::unknown; // a part-of-speech label in it
    std::optional<ArticleReference> reference;         // the segment points elsewhere
};
Segment segment(QStringView text);

// A part-of-speech label ("_n.", "_v.", "_a.") as a part of speech; unknown otherwise.
PartOfSpeech partOfSpeechOfLabel(QStringView label);

// The Russian variants of a Russian text: split at commas, with parenthesised notes,
// labels and "и т. п." removed; explanations, cross references and anything with Latin
// letters left out.
QStringList russianVariants(QStringView russian);

// A reference written after "=", "см." or "от": "buy 1", "leave II", "calf I, 3", "it is".
std::optional<ArticleReference> reference(QStringView text, bool inflection);

// Roman numerals I to XX; 0 for anything else.
int romanNumber(QStringView text);

} // namespace ArticleText
