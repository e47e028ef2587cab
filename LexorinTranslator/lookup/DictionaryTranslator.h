#pragma once

#include "Article.h"
#include "dictd/DictdDictionary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <optional>

// English to Russian from dictd dictionaries, tried in order, for a learner's capture:
// a headword as it is (case, accents and curly apostrophes never matter, a leading
// "to " or article may go), an inflected form through the dictionary's own pointers
// ("bought: _p. и _p-p. от buy") or the regular English endings checked against the
// headwords, and a phrase or phrasal verb inside the article of one of its words
// ("give up" under "give"). Not thread-safe.
class DictionaryTranslator {
public:
    enum class Format { mueller, freeDict };

    struct Source {
        std::shared_ptr<DictdDictionary> dictionary;
        Format format = Format::mueller;
    };

    struct Translation {
        QString text;       // the answer for a card
        QString dictionary; // the name of the dictionary that gave it
        QString headword;   // the headword or phrase it translates
    };

    // Longer captures are not looked up word by word: a sentence is not a dictionary's job.
    static constexpr qsizetype maximumPhraseWords = 8;

    explicit DictionaryTranslator(QList<Source> sources);

    // The dictionaries this translator knows in `directory`, in the order they are asked:
    // Mueller's English-Russian ("mueller7"), then FreeDict's ("freedict-eng-rus"). A
    // missing one is left out; one that cannot be read is left out and its problem added
    // to `problems`.
    static QList<Source> sourcesIn(const QString& directory, QStringList& problems);

    // The translation of `text`, or nothing. Throws DictionaryError when a dictionary's
    // data file cannot give an article.
    std::optional<Translation> translate(const QString& text);
    // The same, preferring the article's block of that part of speech for a headword
    // ("trip" as a noun is "поездка", not "идти быстро").
    std::optional<Translation> translate(const QString& text, PartOfSpeech hint);

    const QList<Source>& sources() const { return m_sources; }

    // The articles whose headword is `headword` (folded), taken apart, in the order of
    // the dictionaries. Throws DictionaryError like translate().
    QList<std::shared_ptr<const Article>> articlesOf(const QString& headword);
    // The headwords an English word form comes from: the dictionary's own pointer for an
    // irregular form ("gave" → "give"), then the regular endings that give a headword.
    QStringList baseFormsOf(const QString& word) { return baseForms(word); }
    // The headwords a word is an inflected form of, as the word's own article says
    // ("gave" → "give"), and for a word that is no headword, the regular endings that
    // give a headword ("walked" → "walk"). Unlike baseFormsOf(), a headword is never
    // taken for a form by its ending alone ("employer" is not "employ").
    QStringList lemmasOf(const QString& word);

private:
    struct Found {
        qsizetype source = 0;
        qsizetype number = 0; // the article's position in its dictionary
    };

    std::optional<Translation> headword(const QString& word, PartOfSpeech hint, int depth, int homonym = 0,
                                        int block = 0, bool hyphenated = false);
    std::optional<Translation> translationOf(const QString& word, const QList<Found>& found,
                                             PartOfSpeech hint, int depth, int homonym, int block);
    QStringList baseForms(const QString& word);
    QStringList irregularBases(const QString& word);
    bool isHeadword(const QString& word) const;
    std::optional<Translation> followed(const ArticleReference& reference, int depth);
    std::optional<Translation> inflected(const QString& word, PartOfSpeech hint);
    std::optional<Translation> phrase(const QStringList& words);
    std::optional<Translation> phraseIn(const QString& head, const QList<QStringList>& sayings,
                                        bool exactOnly, int depth);
    QList<Found> articles(const QString& headword, bool hyphenated = false);
    // The article taken apart, from the kept ones when it was parsed lately. Shared, so
    // that keeping others cannot pull it away from a caller still reading it.
    std::shared_ptr<const Article> parsed(qsizetype source, qsizetype number);

    QList<Source> m_sources;
    // The most recently parsed articles, newest first, and where each is in that list.
    using Kept = std::list<std::pair<quint64, std::shared_ptr<const Article>>>;
    Kept m_recent;
    QHash<quint64, Kept::iterator> m_recentByKey;
};
