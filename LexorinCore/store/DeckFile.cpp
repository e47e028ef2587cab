#include "DeckFile.h"

#include "DeckFileRecords.h"
#include "common/JsonTextWriter.h"

#include <simdjson.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// ---- Reading -------------------------------------------------------------------

// Some editors begin a UTF-8 file with the byte-order mark; it carries nothing.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Reads an array of records. Room is made for no more records than the file's size
// could hold, so a malformed array of millions of tiny items costs memory in
// proportion to the file, not to its item count.
template <typename T, typename Reader>
bool readList(element value, QList<T>& out, Reader read, std::size_t fileSize, std::size_t fewestBytes)
{
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        return false;
    }
    out.reserve(static_cast<qsizetype>(std::min(items.size(), fileSize / fewestBytes)));
    for (element item : items) {
        T record;
        if (!read(item, record)) {
            return false;
        }
        out.append(std::move(record));
    }
    return true;
}

std::optional<DeckFile> readCurrentForm(object top, std::size_t fileSize)
{
    DeckFile deck;
    bool hasVersion = false;
    bool hasCards = false;
    bool hasActivity = false;
    std::vector<std::string_view> otherKeys;
    for (const simdjson::dom::key_value_pair field : top) {
        const std::string_view key = field.key;
        bool read = true;
        if (key == "version") {
            read =
                !std::exchange(hasVersion, true) && DeckFileRecords::readInteger(field.value, deck.version);
        } else if (key == "cards") {
            read =
                !std::exchange(hasCards, true) && readList(field.value, deck.cards, DeckFileRecords::readCard,
                                                           fileSize, DeckFileRecords::fewestCardBytes);
        } else if (key == "activity") {
            read = !std::exchange(hasActivity, true) &&
                   readList(field.value, deck.activity, DeckFileRecords::readEvent, fileSize,
                            DeckFileRecords::fewestEventBytes);
        } else {
            otherKeys.push_back(key);
            read = DeckFileRecords::keysAreDistinct(field.value);
        }
        if (!read) {
            return std::nullopt;
        }
    }
    std::sort(otherKeys.begin(), otherKeys.end());
    if (!hasVersion || !hasCards || !hasActivity ||
        std::adjacent_find(otherKeys.begin(), otherKeys.end()) != otherKeys.end()) {
        return std::nullopt;
    }
    return deck;
}

std::optional<DeckFile> readOlderForm(element top, std::size_t fileSize)
{
    DeckFile deck;
    if (!readList(top, deck.cards, DeckFileRecords::readCard, fileSize, DeckFileRecords::fewestCardBytes)) {
        return std::nullopt;
    }
    deck.activity.reserve(deck.cards.size());
    for (const Card& card : std::as_const(deck.cards)) {
        deck.activity.append(ActivityEvent{card.id, card.id, ActivityEvent::Kind::saved, card.createdAt});
    }
    return deck;
}

// A card is identified by its id wherever the deck is used: two cards with one id
// would be changed, deleted and counted as one.
bool cardIDsAreDistinct(const QList<Card>& cards)
{
    std::vector<std::pair<quint64, quint64>> ids;
    ids.reserve(static_cast<std::size_t>(cards.size()));
    for (const Card& card : cards) {
        const QUuid& id = card.id;
        quint64 low = 0;
        for (const uchar byte : id.data4) {
            low = low << 8 | byte;
        }
        ids.emplace_back(quint64(id.data1) << 32 | quint64(id.data2) << 16 | id.data3, low);
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// ---- Writing -------------------------------------------------------------------

void writeActivity(JsonTextWriter& writer, const QList<ActivityEvent>& events)
{
    writer.beginArray();
    for (const ActivityEvent& event : events) {
        DeckFileRecords::writeEvent(writer, event);
    }
    writer.endArray();
}

void writeCards(JsonTextWriter& writer, const QList<Card>& cards)
{
    writer.beginArray();
    for (const Card& card : cards) {
        DeckFileRecords::writeCard(writer, card);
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

void releaseDeckDecodingBuffers()
{
    DeckFileRecords::threadParser() = simdjson::dom::parser();
    DeckFileRecords::threadDocument() = simdjson::dom::document();
}

std::size_t deckDecodingBufferBytes()
{
    return DeckFileRecords::threadParser().capacity() + DeckFileRecords::threadDocument().capacity();
}

std::optional<DeckFile> decodeDeckFile(const QByteArray& bytes)
{
    const std::string_view whole(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string_view text =
        whole.starts_with(byteOrderMark) ? whole.substr(byteOrderMark.size()) : whole;
    // One document per thread keeps its buffers between reads of a deck. The parser
    // and the document reallocate everything whenever a document outgrows them, and a
    // deck grows a little with nearly every change, so they are given room to grow.
    simdjson::dom::parser& parser = DeckFileRecords::threadParser();
    simdjson::dom::document& document = DeckFileRecords::threadDocument();
    const std::size_t size = text.size();
    const std::size_t roomy = size + size / 8 + 4096;
    if ((parser.capacity() < size && parser.allocate(roomy) != simdjson::SUCCESS) ||
        (document.capacity() < size && document.allocate(roomy) != simdjson::SUCCESS)) {
        return std::nullopt;
    }
    // The text ends where the buffer's contents end, so spare capacity behind the
    // contents is the parser's padding and the text is read in place.
    const bool padded =
        static_cast<std::size_t>(bytes.capacity() - bytes.size()) >= simdjson::SIMDJSON_PADDING;
    element top;
    if (parser.parse_into_document(document, reinterpret_cast<const uint8_t*>(text.data()), size, !padded)
            .get(top) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::optional<DeckFile> deck;
    object topObject;
    if (top.get_object().get(topObject) == simdjson::SUCCESS) {
        deck = readCurrentForm(topObject, size);
    } else {
        deck = readOlderForm(top, size);
    }
    if (deck && !cardIDsAreDistinct(deck->cards)) {
        return std::nullopt;
    }
    return deck;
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

std::optional<DeckFile> decodeSnapshot(const QByteArray& snapshot)
{
    const auto start = std::find_if(snapshot.cbegin(), snapshot.cend(),
                                    [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
    if (start == snapshot.cend() || *start != '{') {
        return std::nullopt;
    }
    // The deck reader reads deck files: give it the snapshot's members behind the
    // format version, {"version":4, <the snapshot's own members>}.
    QByteArray deckText;
    deckText.reserve(snapshot.size() + 64 + simdjson::SIMDJSON_PADDING);
    deckText.append("{\"version\":4,");
    deckText.append(QByteArrayView(start + 1, snapshot.cend()));
    return decodeDeckFile(deckText);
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
