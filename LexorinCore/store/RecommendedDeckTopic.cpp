/*
 * Converts topics to and from JSON objects with the same five string members, and hashes them for
 * Qt containers.
 */
#include "RecommendedDeckTopic.h"

#include <QHashFunctions>

QJsonObject RecommendedDeckTopic::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("systemImage"), systemImage},
        {QStringLiteral("generationFocus"), generationFocus},
    };
}

std::optional<RecommendedDeckTopic> RecommendedDeckTopic::fromJson(const QJsonObject& object)
{
    const auto member = [&object](const char* key) {
        return object.value(QLatin1StringView(key));
    };
    // Each of the five members must be present and a string; extra members are ignored.
    for (const char* key : {"id", "title", "subtitle", "systemImage", "generationFocus"}) {
        if (!member(key).isString()) {
            return std::nullopt;
        }
    }
    return RecommendedDeckTopic{member("id").toString(), member("title").toString(),
                                member("subtitle").toString(), member("systemImage").toString(),
                                member("generationFocus").toString()};
}

size_t qHash(const RecommendedDeckTopic& topic, size_t seed) noexcept
{
    // Hashes all five members, as the defaulted equality compares them, so equal topics hash
    // alike.
    return qHashMulti(seed, topic.id, topic.title, topic.subtitle, topic.systemImage, topic.generationFocus);
}
