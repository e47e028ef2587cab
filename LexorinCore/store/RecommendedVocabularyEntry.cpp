/*
 * Converts vocabulary entries to and from JSON objects with "english" and "russian" strings, and
 * hashes them for Qt containers.
 */
#include "RecommendedVocabularyEntry.h"

#include <QHashFunctions>

QJsonObject RecommendedVocabularyEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("english"), english}, {QStringLiteral("russian"), russian}};
}

std::optional<RecommendedVocabularyEntry> RecommendedVocabularyEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue english = object.value(QLatin1StringView("english"));
    const QJsonValue russian = object.value(QLatin1StringView("russian"));
    if (!english.isString() || !russian.isString()) {
        return std::nullopt;
    }
    return RecommendedVocabularyEntry{english.toString(), russian.toString()};
}

// All or nothing: one bad element gives no list, while an empty array gives an empty list.
std::optional<QList<RecommendedVocabularyEntry>>
RecommendedVocabularyEntry::listFromJson(const QJsonArray& array)
{
    QList<RecommendedVocabularyEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<RecommendedVocabularyEntry> entry = fromJson(value.toObject());
        if (!value.isObject() || !entry) {
            return std::nullopt;
        }
        entries.append(std::move(*entry));
    }
    return entries;
}

size_t qHash(const RecommendedVocabularyEntry& entry, size_t seed) noexcept
{
    // Both members are hashed, matching the defaulted equality.
    return qHashMulti(seed, entry.english, entry.russian);
}
