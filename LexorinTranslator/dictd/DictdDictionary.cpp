/*
 * Opens a dictd dictionary from its index and data files and answers headword lookups. The
 * constructor builds two in-memory maps from headword keys to index positions. Lookups return
 * those positions, and entry() reads an article's text from the data file using the position's
 * offset and length.
 */
#include "DictdDictionary.h"

#include "DictionaryError.h"
#include "HeadwordKey.h"
#include "common/TextFolding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::unique_ptr<DictdDictionary> DictdDictionary::open(const QString& directory, const QString& name)
{
    const QDir folder(directory);
    const QString indexPath = folder.filePath(name + QStringLiteral(".index"));
    QString dataPath = folder.filePath(name + QStringLiteral(".dict.dz"));
    if (!QFileInfo::exists(dataPath)) {
        dataPath = folder.filePath(name + QStringLiteral(".dict"));
    }
    if (!QFileInfo::exists(indexPath) || !QFileInfo::exists(dataPath)) {
        // Absent files are not an error: the caller gets null. An unreadable or empty index throws
        // instead.
        return nullptr;
    }
    QFile indexFile(indexPath);
    if (!indexFile.open(QIODevice::ReadOnly)) {
        throw DictionaryError(
            QStringLiteral("Не удалось прочитать словарь %1: %2").arg(indexPath, indexFile.errorString()));
    }
    DictdIndex index = DictdIndex::parse(indexFile.readAll());
    if (index.entries().isEmpty()) {
        throw DictionaryError(
            QStringLiteral("Не удалось прочитать словарь %1: в индексе нет статей").arg(indexPath));
    }
    auto data = std::make_unique<DictzipReader>(dataPath);
    return std::make_unique<DictdDictionary>(name, std::move(index), std::move(data));
}

DictdDictionary::DictdDictionary(QString name, DictdIndex index, std::unique_ptr<DictzipReader> data)
    : m_name(std::move(name)), m_index(std::move(index)), m_data(std::move(data))
{
    const QList<DictdIndex::Entry>& entries = m_index.entries();
    m_byKey.reserve(entries.size());
    auto add = [](QHash<QString, QList<qsizetype>>& keys, const QString& key, qsizetype number) {
        // Empty keys are skipped, and a position already listed under a key is not added again,
        // for example when a comma part gives the same key as the whole headword.
        if (key.isEmpty()) {
            return;
        }
        QList<qsizetype>& numbers = keys[key];
        if (!numbers.contains(number)) {
            numbers.append(number);
        }
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& headword = entries[i].headword;
        // Headwords beginning with 00database or 00-database are dictd metadata entries. They are
        // neither indexed nor counted in m_headwordCount.
        if (headword.startsWith(QStringLiteral("00database")) ||
            headword.startsWith(QStringLiteral("00-database"))) {
            continue;
        }
        ++m_headwordCount;
        add(m_byKey, HeadwordKey::of(headword), i);
        if (headword.contains(u'-')) {
            add(m_byHyphensAsSpaces, HeadwordKey::spacedOf(headword), i);
        }
        // "barbery, barberry": each spelling finds the article.
        if (headword.contains(u',')) {
            for (const QString& part : headword.split(u',', Qt::SkipEmptyParts)) {
                add(m_byKey, HeadwordKey::of(part), i);
            }
        }
    }
}

bool DictdDictionary::contains(QStringView headword) const
{
    return m_byKey.contains(HeadwordKey::of(headword));
}

QList<qsizetype> DictdDictionary::entryNumbers(QStringView headword) const
{
    QList<qsizetype> numbers = m_byKey.value(HeadwordKey::of(headword));
    const QString folded = TextFolding::fold(headword);
    // Entries whose folded headword equals the folded query move to the front, keeping index order
    // within each group. For example, positions [3, 7] where only 7 matches exactly become [7, 3].
    // An unknown headword gives an empty list.
    std::stable_partition(numbers.begin(), numbers.end(), [&](qsizetype number) {
        return TextFolding::fold(m_index.entries()[number].headword) == folded;
    });
    return numbers;
}

QList<qsizetype> DictdDictionary::hyphenatedEntryNumbers(QStringView headword) const
{
    // The query's ordinary key is looked up among keys built with spacedOf from hyphenated
    // headwords, so only hyphenated entries can come back.
    return m_byHyphensAsSpaces.value(HeadwordKey::of(headword));
}

DictdDictionary::Entry DictdDictionary::entry(qsizetype number) const
{
    // number must be a position returned by the lookups; it is not range-checked here.
    const DictdIndex::Entry& indexed = m_index.entries()[number];
    return {indexed.headword, QString::fromUtf8(m_data->read(indexed.offset, indexed.length))};
}

QList<DictdDictionary::Entry> DictdDictionary::entries(QStringView headword) const
{
    QList<Entry> result;
    for (const qsizetype number : entryNumbers(headword)) {
        result.append(entry(number));
    }
    return result;
}
