#include "SnapshotValidator.h"

#include "store/DeckFile.h"

#include <simdjson.h>

namespace {

qsizetype firstNonSpace(const QByteArray& text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char c = text.at(index);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return index;
        }
    }
    return text.size();
}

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
    // The deck reader reads deck files: give it the snapshot's members behind the
    // format version, {"version":4, <the snapshot's own members>}.
    const qsizetype start = firstNonSpace(body);
    if (start < body.size() && body.at(start) == '{') {
        QByteArray deckText;
        deckText.reserve(body.size() + 64 + simdjson::SIMDJSON_PADDING);
        deckText.append("{\"version\":4,");
        deckText.append(QByteArrayView(body).sliced(start + 1));
        const std::optional<DeckFile> deck = decodeDeckFile(deckText);
        if (deck) {
            check.counts = {deck->cards.size(), deck->activity.size()};
            return check;
        }
    }
    check.problem = diagnose(body);
    return check;
}
