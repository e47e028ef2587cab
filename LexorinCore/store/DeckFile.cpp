#include "DeckFile.h"

#include "common/InternetDateTime.h"
#include "common/JsonTextWriter.h"
#include "common/UuidText.h"

#include <simdjson.h>

#include <cmath>
#include <limits>

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// ---- Reading -------------------------------------------------------------------

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool readText(element value, QString& out)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    out = toQString(text);
    return true;
}

bool readInteger(element value, qint64& out)
{
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        out = value.get_int64().value_unsafe();
        return true;
    case simdjson::dom::element_type::DOUBLE: {
        // 4.0 is an integer written with a fraction; accept it like 4.
        const double number = value.get_double().value_unsafe();
        constexpr double limit = 9'223'372'036'854'775'808.0; // 2^63
        if (std::trunc(number) != number || number < -limit || number >= limit) {
            return false;
        }
        out = static_cast<qint64>(number);
        return true;
    }
    default:
        return false;
    }
}

bool readNumber(element value, double& out)
{
    return value.get_double().get(out) == simdjson::SUCCESS;
}

bool readInstant(element value, QDateTime& out)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<QDateTime> instant = InternetDateTime::parse(text);
    if (!instant) {
        return false;
    }
    out = *instant;
    return true;
}

bool readUuid(element value, QUuid& out)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    std::optional<QUuid> uuid = UuidText::parse(text);
    if (!uuid) {
        return false;
    }
    out = *uuid;
    return true;
}

bool readTexts(element value, QStringList& out)
{
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        return false;
    }
    out.clear();
    out.reserve(static_cast<qsizetype>(items.size()));
    for (element item : items) {
        QString text;
        if (!readText(item, text)) {
            return false;
        }
        out.append(std::move(text));
    }
    return true;
}

// Reads one optional member: null means absent, which leaves the default.
template <typename T, typename Reader> bool readOptional(element value, T& out, Reader read)
{
    if (value.is_null()) {
        out = T{};
        return true;
    }
    return read(value, out);
}

template <typename T, typename Reader> bool readOptional(element value, std::optional<T>& out, Reader read)
{
    if (value.is_null()) {
        out.reset();
        return true;
    }
    T result{};
    if (!read(value, result)) {
        return false;
    }
    out = std::move(result);
    return true;
}

// Records are read member by member in one pass over each object (a large deck has
// hundreds of thousands of members), noting which required ones were seen.
bool readCard(element value, Card& card)
{
    object fields;
    if (value.get_object().get(fields) != simdjson::SUCCESS) {
        return false;
    }
    constexpr unsigned allRequired = (1U << 9) - 1;
    unsigned seen = 0;
    for (const simdjson::dom::key_value_pair field : fields) {
        const std::string_view key = field.key;
        const element member = field.value;
        bool read = true;
        if (key == "id") {
            seen |= 1U << 0;
            read = readUuid(member, card.id);
        } else if (key == "english") {
            seen |= 1U << 1;
            read = readText(member, card.english);
        } else if (key == "russian") {
            seen |= 1U << 2;
            read = readText(member, card.russian);
        } else if (key == "createdAt") {
            seen |= 1U << 3;
            read = readInstant(member, card.createdAt);
        } else if (key == "updatedAt") {
            seen |= 1U << 4;
            read = readInstant(member, card.updatedAt);
        } else if (key == "nextReviewAt") {
            seen |= 1U << 5;
            read = readInstant(member, card.nextReviewAt);
        } else if (key == "intervalDays") {
            seen |= 1U << 6;
            read = readInteger(member, card.intervalDays);
        } else if (key == "repetitions") {
            seen |= 1U << 7;
            read = readInteger(member, card.repetitions);
        } else if (key == "easeFactor") {
            seen |= 1U << 8;
            read = readNumber(member, card.easeFactor);
        } else if (key == "deckIDs") {
            read = readOptional(member, card.deckIDs, readTexts);
        } else if (key == "productiveAttempts") {
            read = readOptional(member, card.productiveAttempts, readInteger);
        } else if (key == "productiveCorrect") {
            read = readOptional(member, card.productiveCorrect, readInteger);
        } else if (key == "contextUses") {
            read = readOptional(member, card.contextUses, readInteger);
        } else if (key == "productivePracticeDays") {
            read = readOptional(member, card.productivePracticeDays, readTexts);
        } else if (key == "lastProductiveAt") {
            read = readOptional(member, card.lastProductiveAt, readInstant);
        } else if (key == "bestRecallMilliseconds") {
            read = readOptional(member, card.bestRecallMilliseconds, readInteger);
        }
        if (!read) {
            return false;
        }
    }
    return seen == allRequired;
}

bool readKind(element value, ActivityEvent::Kind& kind)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    if (text == "saved") {
        kind = ActivityEvent::Kind::saved;
    } else if (text == "reviewed") {
        kind = ActivityEvent::Kind::reviewed;
    } else {
        return false;
    }
    return true;
}

bool readEvent(element value, ActivityEvent& event)
{
    object fields;
    if (value.get_object().get(fields) != simdjson::SUCCESS) {
        return false;
    }
    constexpr unsigned allRequired = (1U << 4) - 1;
    unsigned seen = 0;
    for (const simdjson::dom::key_value_pair field : fields) {
        const std::string_view key = field.key;
        bool read = true;
        if (key == "id") {
            seen |= 1U << 0;
            read = readUuid(field.value, event.id);
        } else if (key == "cardID") {
            seen |= 1U << 1;
            read = readUuid(field.value, event.cardID);
        } else if (key == "kind") {
            seen |= 1U << 2;
            read = readKind(field.value, event.kind);
        } else if (key == "occurredAt") {
            seen |= 1U << 3;
            read = readInstant(field.value, event.occurredAt);
        }
        if (!read) {
            return false;
        }
    }
    return seen == allRequired;
}

template <typename T, typename Reader> bool readList(element value, QList<T>& out, Reader read)
{
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        return false;
    }
    // A little headroom: the change that usually follows a read appends an item or two,
    // and growing a list of tens of thousands means copying it to fresh memory.
    constexpr qsizetype headroom = 8;
    out.reserve(static_cast<qsizetype>(items.size()) + headroom);
    out.resize(static_cast<qsizetype>(items.size()));
    qsizetype index = 0;
    for (element item : items) {
        if (!read(item, out[index++])) {
            return false;
        }
    }
    return true;
}

std::optional<DeckFile> readCurrentForm(object top)
{
    DeckFile deck;
    element cards;
    element activity;
    element version;
    if (top.at_key("version").get(version) || !readInteger(version, deck.version) ||
        top.at_key("cards").get(cards) || top.at_key("activity").get(activity) ||
        !readList(cards, deck.cards, readCard) || !readList(activity, deck.activity, readEvent)) {
        return std::nullopt;
    }
    return deck;
}

std::optional<DeckFile> readOlderForm(element top)
{
    DeckFile deck;
    if (!readList(top, deck.cards, readCard)) {
        return std::nullopt;
    }
    deck.activity.reserve(deck.cards.size());
    for (const Card& card : deck.cards) {
        deck.activity.append(ActivityEvent{card.id, card.id, ActivityEvent::Kind::saved, card.createdAt});
    }
    return deck;
}

// ---- Writing -------------------------------------------------------------------

void writeInstant(JsonTextWriter& writer, const QDateTime& instant)
{
    char text[20];
    if (!InternetDateTime::formatTo(instant, text)) {
        throw DeckFileEncodingError();
    }
    writer.plainString(std::string_view(text, sizeof text));
}

void writeUuid(JsonTextWriter& writer, const QUuid& uuid)
{
    char text[36];
    UuidText::formatTo(uuid, text);
    writer.plainString(std::string_view(text, sizeof text));
}

void writeCard(JsonTextWriter& writer, const Card& card)
{
    // Members in ascending key order.
    writer.beginObject();
    if (card.bestRecallMilliseconds) {
        writer.key("bestRecallMilliseconds");
        writer.value(*card.bestRecallMilliseconds);
    }
    if (card.contextUses > 0) {
        writer.key("contextUses");
        writer.value(card.contextUses);
    }
    writer.key("createdAt");
    writeInstant(writer, card.createdAt);
    if (!card.deckIDs.isEmpty()) {
        writer.key("deckIDs");
        writer.value(card.deckIDs);
    }
    writer.key("easeFactor");
    writer.value(card.easeFactor);
    writer.key("english");
    writer.value(card.english);
    writer.key("id");
    writeUuid(writer, card.id);
    writer.key("intervalDays");
    writer.value(card.intervalDays);
    if (card.lastProductiveAt) {
        writer.key("lastProductiveAt");
        writeInstant(writer, *card.lastProductiveAt);
    }
    writer.key("nextReviewAt");
    writeInstant(writer, card.nextReviewAt);
    if (card.productiveAttempts > 0) {
        writer.key("productiveAttempts");
        writer.value(card.productiveAttempts);
    }
    if (card.productiveCorrect > 0) {
        writer.key("productiveCorrect");
        writer.value(card.productiveCorrect);
    }
    if (!card.productivePracticeDays.isEmpty()) {
        writer.key("productivePracticeDays");
        writer.value(card.productivePracticeDays);
    }
    writer.key("repetitions");
    writer.value(card.repetitions);
    writer.key("russian");
    writer.value(card.russian);
    writer.key("updatedAt");
    writeInstant(writer, card.updatedAt);
    writer.endObject();
}

void writeEvent(JsonTextWriter& writer, const ActivityEvent& event)
{
    writer.beginObject();
    writer.key("cardID");
    writeUuid(writer, event.cardID);
    writer.key("id");
    writeUuid(writer, event.id);
    writer.key("kind");
    writer.plainString(event.kind == ActivityEvent::Kind::saved ? "saved" : "reviewed");
    writer.key("occurredAt");
    writeInstant(writer, event.occurredAt);
    writer.endObject();
}

void writeActivity(JsonTextWriter& writer, const QList<ActivityEvent>& events)
{
    writer.beginArray();
    for (const ActivityEvent& event : events) {
        writeEvent(writer, event);
    }
    writer.endArray();
}

void writeCards(JsonTextWriter& writer, const QList<Card>& cards)
{
    writer.beginArray();
    for (const Card& card : cards) {
        writeCard(writer, card);
    }
    writer.endArray();
}

// Enough for a typical card and event, so the buffer rarely grows while writing.
constexpr qsizetype bytesPerCard = 400;
constexpr qsizetype bytesPerEvent = 200;

} // namespace

DeckFileEncodingError::DeckFileEncodingError()
    : LexorinError(QStringLiteral("Не удалось сохранить локальную колоду: дата вне допустимого диапазона"))
{
}

std::optional<DeckFile> decodeDeckFile(const QByteArray& bytes)
{
    // One parser and document per thread keep their buffers between reads of a deck.
    // Both reallocate everything whenever a document outgrows them, and a deck grows a
    // little with nearly every change, so they are given room to grow.
    thread_local simdjson::dom::parser parser;
    thread_local simdjson::dom::document document;
    const auto size = static_cast<std::size_t>(bytes.size());
    const std::size_t roomy = size + size / 8 + 4096;
    if ((parser.capacity() < size && parser.allocate(roomy) != simdjson::SUCCESS) ||
        (document.capacity() < size && document.allocate(roomy) != simdjson::SUCCESS)) {
        return std::nullopt;
    }
    const bool padded =
        static_cast<std::size_t>(bytes.capacity() - bytes.size()) >= simdjson::SIMDJSON_PADDING;
    element top;
    if (parser.parse_into_document(document, bytes.constData(), size, !padded).get(top) !=
        simdjson::SUCCESS) {
        return std::nullopt;
    }
    object topObject;
    if (top.get_object().get(topObject) == simdjson::SUCCESS) {
        return readCurrentForm(topObject);
    }
    return readOlderForm(top);
}

QByteArray encodeDeckFile(const DeckFile& deck, QByteArray storage)
{
    JsonTextWriter writer(deck.cards.size() * bytesPerCard + deck.activity.size() * bytesPerEvent + 64,
                          std::move(storage));
    writer.beginObject();
    writer.key("activity");
    writeActivity(writer, deck.activity);
    writer.key("cards");
    writeCards(writer, deck.cards);
    writer.key("version");
    writer.value(DeckFile::currentVersion);
    writer.endObject();
    return writer.takeBytes();
}

QByteArray encodeCards(const QList<Card>& cards)
{
    JsonTextWriter writer(cards.size() * bytesPerCard + 16);
    writeCards(writer, cards);
    return writer.takeBytes();
}

QByteArray encodeActivity(const QList<ActivityEvent>& events)
{
    JsonTextWriter writer(events.size() * bytesPerEvent + 16);
    writeActivity(writer, events);
    return writer.takeBytes();
}

QByteArray encodeSnapshot(const QList<Card>& cards, const QList<ActivityEvent>& activity)
{
    JsonTextWriter writer(cards.size() * bytesPerCard + activity.size() * bytesPerEvent + 32, {},
                          JsonTextWriter::Style::compact);
    writer.beginObject();
    writer.key("activity");
    writeActivity(writer, activity);
    writer.key("cards");
    writeCards(writer, cards);
    writer.endObject();
    return writer.takeBytes();
}
