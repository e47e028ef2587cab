#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The part of speech a dictionary block is labelled with ("_n.", "_v.").
enum class PartOfSpeech {
    unknown,
    noun,
    verb,
    adjective,
    adverb,
    preposition,
    conjunction,
    pronoun,
    interjection,
    numeral
};

// A pointer from one article to another: "= colour", "см. ice 1", "_p. и _p-p. от buy 1".
struct ArticleReference {
    QString target;          // the headword or phrase pointed to, as written ("buy", "it is")
    int homonym = 0;         // the homonym wanted (I is 1), 0 for any
    int block = 0;           // the part-of-speech block wanted (1 for "1."), 0 for any
    bool inflection = false; // the article's headword is an inflected form of the target

    bool operator==(const ArticleReference&) const = default;
};

// One translatable thing in an article: the headword itself or a phrase under it, with
// its Russian variants in the dictionary's order.
struct ArticleItem {
    QString english;       // the phrase as written ("give up", "to break the ice"); empty: the headword
    QStringList variants;  // cleaned Russian variants
    bool labelled = false; // a field or usage label applies ("_тех.", "_ам.")
    std::optional<ArticleReference> reference; // the phrase is translated elsewhere ("см. ice 1")
};

// One numbered sense of one part-of-speech block of one homonym, with the items found
// in it: the headword's own variants and the phrases and examples that follow them.
struct ArticleSense {
    int homonym = 1;
    int block = 1;
    PartOfSpeech partOfSpeech = PartOfSpeech::unknown;
    int number = 0; // the sense number, 0 when the block has no numbered senses
    QList<ArticleItem> items;
    QList<ArticleReference> references; // pointers for the headword itself
};

// A dictionary article taken apart: its headword and its senses in order.
struct Article {
    QString headword;
    QList<ArticleSense> senses;
};
