/*
 * Builds activity events with a fresh random identity and converts an event's kind to and from its
 * stored text. kindText and kindFromText are inverses over the two kinds.
 */
#include "ActivityEvent.h"

ActivityEvent ActivityEvent::make(const QUuid& cardID, Kind kind, const QDateTime& occurredAt)
{
    return ActivityEvent{QUuid::createUuid(), cardID, kind, occurredAt};
}

QString ActivityEvent::kindText(Kind kind)
{
    switch (kind) {
    case Kind::saved:
        return QStringLiteral("saved");
    case Kind::reviewed:
        return QStringLiteral("reviewed");
    }
    Q_UNREACHABLE();
}

std::optional<ActivityEvent::Kind> ActivityEvent::kindFromText(QStringView text)
{
    if (text == u"saved") {
        return Kind::saved;
    }
    if (text == u"reviewed") {
        return Kind::reviewed;
    }
    // Matching is exact, so any other text gives nothing, including "Saved" in a different letter
    // case.
    return std::nullopt;
}
