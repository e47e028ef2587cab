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

// A required member: present, and readable by `read`.
template <typename T, typename Reader>
bool required(object container, std::string_view key, T& out, Reader read)
{
    element value;
    return container.at_key(key).get(value) == simdjson::SUCCESS && read(value, out);
}

// An optional member: missing or null leaves the default; otherwise it must be readable.
template <typename T, typename Reader>
bool optional(object container, std::string_view key, T& out, Reader read)
{
    element value;
    if (container.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) {
        return true;
    }
    return read(value, out);
}

template <typename T, typename Reader>
bool optionalPresent(object container, std::string_view key, std::optional<T>& out, Reader read)
{
    element value;
    if (container.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) {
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

bool readCard(element value, Card& card)
{
    object fields;
    if (value.get_object().get(fields) != simdjson::SUCCESS) {
        return false;
    }
    return required(fields, "id", card.id, readUuid) && required(fields, "english", card.english, readText) &&
           required(fields, "russian", card.russian, readText) &&
           required(fields, "createdAt", card.createdAt, readInstant) &&
           required(fields, "updatedAt", card.updatedAt, readInstant) &&
           required(fields, "nextReviewAt", card.nextReviewAt, readInstant) &&
           required(fields, "intervalDays", card.intervalDays, readInteger) &&
           required(fields, "repetitions", card.repetitions, readInteger) &&
           required(fields, "easeFactor", card.easeFactor, readNumber) &&
           optional(fields, "deckIDs", card.deckIDs, readTexts) &&
           optional(fields, "productiveAttempts", card.productiveAttempts, readInteger) &&
           optional(fields, "productiveCorrect", card.productiveCorrect, readInteger) &&
           optional(fields, "contextUses", card.contextUses, readInteger) &&
           optional(fields, "productivePracticeDays", card.productivePracticeDays, readTexts) &&
           optionalPresent(fields, "lastProductiveAt", card.lastProductiveAt, readInstant) &&
           optionalPresent(fields, "bestRecallMilliseconds", card.bestRecallMilliseconds, readInteger);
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
    return value.get_object().get(fields) == simdjson::SUCCESS &&
           required(fields, "id", event.id, readUuid) && required(fields, "cardID", event.cardID, readUuid) &&
           required(fields, "kind", event.kind, readKind) &&
           required(fields, "occurredAt", event.occurredAt, readInstant);
}

template <typename T, typename Reader> bool readList(element value, QList<T>& out, Reader read)
{
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        return false;
    }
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
    if (!required(top, "version", deck.version, readInteger) || top.at_key("cards").get(cards) ||
        top.at_key("activity").get(activity) || !readList(cards, deck.cards, readCard) ||
        !readList(activity, deck.activity, readEvent)) {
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
    // One parser per thread keeps its buffers between reads of the same deck.
    thread_local simdjson::dom::parser parser;
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool padded =
        static_cast<std::size_t>(bytes.capacity() - bytes.size()) >= simdjson::SIMDJSON_PADDING;
    element top;
    if (parser.parse(bytes.constData(), size, !padded).get(top) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    object topObject;
    if (top.get_object().get(topObject) == simdjson::SUCCESS) {
        return readCurrentForm(topObject);
    }
    return readOlderForm(top);
}

QByteArray encodeDeckFile(const DeckFile& deck)
{
    JsonTextWriter writer(deck.cards.size() * bytesPerCard + deck.activity.size() * bytesPerEvent + 64);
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
