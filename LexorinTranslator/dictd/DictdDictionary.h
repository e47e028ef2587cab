#pragma once

#include "DictdIndex.h"
#include "DictzipReader.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// One dictd dictionary: its index in memory and its data file read on demand.
// Headwords are found by their folded key (HeadwordKey), so case, accents and
// punctuation never matter. Not thread-safe.
class DictdDictionary {
public:
    struct Entry {
        QString headword; // as the index writes it
        QString text;     // the whole article, headword line first
    };

    // The dictionary `name` in `directory`: "<name>.index" with "<name>.dict.dz" or
    // "<name>.dict". Nothing when the index or the data file is missing; throws
    // DictionaryError when one of them cannot be read or the index lists nothing.
    static std::unique_ptr<DictdDictionary> open(const QString& directory, const QString& name);

    DictdDictionary(QString name, DictdIndex index, std::unique_ptr<DictzipReader> data);

    const QString& name() const { return m_name; }
    // The articles listed, without dictd's own entries about the database.
    qsizetype headwordCount() const { return m_headwordCount; }

    bool contains(QStringView headword) const;

    // The articles whose headword has the key of `headword`, those whose folded
    // headword equals the folded text first. Throws DictionaryError when the data
    // file cannot give an article.
    QList<Entry> entries(QStringView headword) const;

    // The position of each article among all of them, for callers that keep parsed
    // articles (same order as entries()).
    QList<qsizetype> entryNumbers(QStringView headword) const;

    // The articles of hyphenated headwords whose hyphens read as spaces give the key of
    // `headword` ("set up" finds "set-up"): a weaker match than entryNumbers(), since
    // words with a space are more often a phrase under their first word.
    QList<qsizetype> hyphenatedEntryNumbers(QStringView headword) const;
    Entry entry(qsizetype number) const;
    // Every position entry() takes, dictd's own entries about the database included.
    qsizetype entryCount() const { return m_index.entries().size(); }

private:
    QString m_name;
    DictdIndex m_index;
    std::unique_ptr<DictzipReader> m_data;
    QHash<QString, QList<qsizetype>> m_byKey;
    QHash<QString, QList<qsizetype>> m_byHyphensAsSpaces;
    qsizetype m_headwordCount = 0;
};
