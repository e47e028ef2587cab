#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The pronunciation dictionary of the offline recogniser, searched for the words a learner
// may say instead of the expected one. They join the recogniser's grammar as rivals, so
// that a wrong answer is heard as that word, not forced onto the expected one. Only words
// the general language model knows count: the dictionary is full of rare names that would
// only take correct answers away. Not thread-safe; built on first need (reading the files
// takes a moment).
class SoundAlikeWords {
public:
    // `dictionary`: a CMU-style pronunciation dictionary; `languageModel`: the binary
    // n-gram model whose unigrams say which words are common.
    SoundAlikeWords(const QString& dictionary, const QString& languageModel);
    ~SoundAlikeWords();

    // Words one or two phones away from `word` (one for words of up to three phones),
    // homophones excluded; the nearest first, the most common first among equals.
    QStringList nearest(const QString& word, int limit) const;

    // Words that hold all of `word`'s sounds after sounds of their own ("pineapple" for
    // "apple"), or whose sounds `word` holds and that are spelled as its stem ("bewilder"
    // for "bewildered"): a longer word or a shorter form is a wrong answer, and the
    // decoder would otherwise stretch the expected word over it. Longer endings ("apples")
    // are left out: a synthetic or clipped voice gives them for the word itself. The
    // word's family by spelling first.
    QStringList longerAndShorterForms(const QString& word, int limit) const;

private:
    struct Entry {
        QString word;
        std::vector<quint8> phones;
    };
    std::vector<Entry> m_entries;
    QHash<QString, std::vector<std::size_t>> m_byWord; // every pronunciation of a word
    QHash<QString, int> m_commonness;                  // the language model's unigram score
};
