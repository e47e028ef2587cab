#pragma once

#include "Article.h"

#include <QString>
#include <QStringList>

#include <optional>

// Turns an article into an answer fit for a card: the main sense or two of the most
// likely part of speech, one to three Russian variants joined by ", ", about
// `maximumLength` characters at most, without transcription, labels, examples or
// numbering.
namespace TranslationChooser {

inline constexpr qsizetype maximumLength = 60;
inline constexpr qsizetype maximumVariants = 3;

// What an article says about its headword: a translation of its own, a pointer to
// follow first (an inflected form points to its base form), or both.
struct Choice {
    QString translation;
    std::optional<ArticleReference> reference;
};

// `hint` prefers a block of that part of speech; `homonym` and `block` (1-based, 0
// for any) narrow the choice as a pointer to this article asked.
Choice forHeadword(const Article& article, PartOfSpeech hint = PartOfSpeech::unknown, int homonym = 0,
                   int block = 0);

// The translation of the phrase item `item` of sense `sense`, with the variants of the
// following items of the same phrase in that sense (its lettered sub-senses) when the
// first gives fewer than two.
QString forPhrase(const Article& article, qsizetype sense, qsizetype item);

// Joins variant groups in order, at most `maximumVariants` variants within
// `maximumLength` characters: every variant of the first group that fits, then the
// first variant of each later group while fewer than two were taken. The first variant
// is always taken, cut at a word boundary when it alone is too long.
QString compose(const QList<QStringList>& groups);

} // namespace TranslationChooser
