#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One word of a generated topic deck, before it becomes a card.
struct RecommendedVocabularyEntry {
    QString english;
    QString russian;

    QJsonObject toJson() const;
    // Nothing unless "english" and "russian" are both strings.
    static std::optional<RecommendedVocabularyEntry> fromJson(const QJsonObject& object);
    // Nothing unless every element is an entry object.
    static std::optional<QList<RecommendedVocabularyEntry>> listFromJson(const QJsonArray& array);

    friend bool operator==(const RecommendedVocabularyEntry&, const RecommendedVocabularyEntry&) = default;
};

size_t qHash(const RecommendedVocabularyEntry& entry, size_t seed = 0) noexcept;
