#include "SnapshotValidator.h"

#include "store/DeckFile.h"

#include <simdjson.h>

namespace {

// Only for a snapshot the deck reader refused: tells broken JSON from JSON of the
// wrong shape from records that break the rules.
SnapshotCheck::Problem diagnose(const QByteArray& body)
{
    simdjson::dom::parser parser;
    simdjson::dom::element top;
    if (parser.parse(body.constData(), static_cast<std::size_t>(body.size())).get(top) != simdjson::SUCCESS) {
        return SnapshotCheck::Problem::notJson;
    }
    simdjson::dom::object object;
    simdjson::dom::array cards;
    simdjson::dom::array activity;
    if (top.get_object().get(object) != simdjson::SUCCESS ||
        object.at_key("cards").get_array().get(cards) != simdjson::SUCCESS ||
        object.at_key("activity").get_array().get(activity) != simdjson::SUCCESS) {
        return SnapshotCheck::Problem::notSnapshot;
    }
    return SnapshotCheck::Problem::breaksRecordRules;
}

} // namespace

QString SnapshotCheck::message() const
{
    switch (problem) {
    case Problem::none:
        return {};
    case Problem::notJson:
        return QStringLiteral("the snapshot is not JSON");
    case Problem::notSnapshot:
        return QStringLiteral("a snapshot is a JSON object with the arrays \"cards\" and \"activity\"");
    case Problem::breaksRecordRules:
        return QStringLiteral("a card or activity event in the snapshot breaks the deck's record rules");
    }
    return {};
}

SnapshotCheck SnapshotCheck::of(const QByteArray& body)
{
    SnapshotCheck check;
    if (const std::optional<DeckFile> deck = decodeSnapshot(body)) {
        check.counts = {deck->cards.size(), deck->activity.size()};
        return check;
    }
    check.problem = diagnose(body);
    return check;
}
