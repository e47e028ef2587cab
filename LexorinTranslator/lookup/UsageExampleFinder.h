#pragma once

#include "DictionaryTranslator.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One usage example of a dictionary article: "to give up smoking" with "бросить курить".
struct UsageExample {
    QString english;
    QString russian;

    bool operator==(const UsageExample&) const = default;
};

// The usage examples the dictionaries give for an English term: the phrases and
// sentences of the dictionary articles that use the term itself or one of its forms
// ("gave up smoking" for "give up"), each with its Russian. The term's own articles are
// read at each call; with indexAllArticles(), every article's examples are searched too
// ("all over the world" is written under "all"). Placeholders read as words ("smb." is
// "somebody") and bracketed alternatives are left out, so an example reads as English.
// Not thread-safe (nor is the translator it reads through).
class UsageExampleFinder {
public:
    explicit UsageExampleFinder(DictionaryTranslator& dictionary) : m_dictionary(dictionary) {}

    // At most `limit` examples, the most useful first: those that hold the term as
    // written before those that hold another of its forms, the term's own articles
    // before others, unlabelled before labelled (a field or dialect label), three to
    // ten words before shorter and longer ones, then the dictionary's order. Throws
    // DictionaryError when a data file cannot give an article.
    QList<UsageExample> examples(const QString& term, qsizetype limit);

    // Reads every article of the Mueller dictionaries once and keeps their examples by
    // word (a few seconds and some megabytes: for building data, not for each request).
    void indexAllArticles();

    // Whether the words of `example` hold the words of `term` in a row, each word
    // judged by `sameWord(exampleWord, termWord)`.
    template <typename SameWord>
    static bool usesTerm(const QStringList& exampleWords, const QStringList& termWords, SameWord sameWord);

    // The example as a learner reads it: placeholders as words, bracketed alternatives
    // and notes dropped, spaces collapsed.
    static QString readable(const QString& written);

    // The words of a term or an example as they are compared: normalised, without a
    // leading "to".
    static QStringList wordsOf(const QString& text);

private:
    struct Candidate {
        UsageExample example;
        QStringList words;
        bool labelled = false;
    };

    // The example an article item gives, or nothing (no English, no Russian, a pointer).
    static std::optional<Candidate> candidateOf(const ArticleItem& item);
    const QStringList& cachedBaseForms(const QString& word);
    // The word and the headwords it is an inflected form of.
    QSet<QString> lemmas(const QString& word);

    DictionaryTranslator& m_dictionary;
    QHash<QString, QStringList> m_baseForms;
    QHash<QString, QStringList> m_lemmas;
    QList<Candidate> m_indexed;
    QHash<QString, QList<qsizetype>> m_indexedByWord; // a word or its regular base → examples
};

template <typename SameWord>
bool UsageExampleFinder::usesTerm(const QStringList& exampleWords, const QStringList& termWords,
                                  SameWord sameWord)
{
    if (termWords.isEmpty() || exampleWords.size() < termWords.size()) {
        return false;
    }
    for (qsizetype start = 0; start + termWords.size() <= exampleWords.size(); ++start) {
        bool all = true;
        for (qsizetype i = 0; i < termWords.size() && all; ++i) {
            all = sameWord(exampleWords[start + i], termWords[i]);
        }
        if (all) {
            return true;
        }
    }
    return false;
}
