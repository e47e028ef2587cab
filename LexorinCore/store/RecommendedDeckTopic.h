#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A topic deck as the catalogue, the learner's own topics and the deck screens
// exchange it. `id` becomes the deck identifier of every imported card.
struct RecommendedDeckTopic {
    QString id;
    QString title;
    QString subtitle;
    QString systemImage;
    QString generationFocus;

    QJsonObject toJson() const;
    // Nothing unless every member is present and a string.
    static std::optional<RecommendedDeckTopic> fromJson(const QJsonObject& object);

    friend bool operator==(const RecommendedDeckTopic&, const RecommendedDeckTopic&) = default;
};

size_t qHash(const RecommendedDeckTopic& topic, size_t seed = 0) noexcept;
