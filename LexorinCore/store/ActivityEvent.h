#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the activity log: a card was saved for the first time, or reviewed.
struct ActivityEvent {
    enum class Kind { saved, reviewed };

    QUuid id;
    QUuid cardID;
    Kind kind = Kind::saved;
    QDateTime occurredAt;

    // A new event with a fresh identity.
    static ActivityEvent make(const QUuid& cardID, Kind kind, const QDateTime& occurredAt);

    // "saved" or "reviewed", as stored.
    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(QStringView text);

    friend bool operator==(const ActivityEvent&, const ActivityEvent&) = default;
};
