/*
 * Reads and writes single card and event records of the deck file on top of the simdjson DOM.
 * Reading walks each object's members once and sends each known key to a typed reader. SeenMembers
 * records each sighting, so a repeated or missing required member refuses the record. Unknown
 * members are set aside in OtherMembers, so their keys, and keys nested inside them, can be
 * checked for repeats once the known ones are read. Writing emits members in ascending key order
 * and drops optional members that hold only defaults. The thread-local parser and document here
 * are also used by the deck reader for whole files.
 */
#include "DeckFileRecords.h"

#include "DeckFile.h"
#include "common/InternetDateTime.h"
#include "common/JsonTextWriter.h"
#include "common/UuidText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// ---- Reading values --------------------------------------------------------------

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Fails for any non-string, null included, so a required text member can never be null.
bool readText(element value, QString& out)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    out = toQString(text);
    return true;
}

bool readNumber(element value, double& out)
{
    return value.get_double().get(out) == simdjson::SUCCESS;
}

// A string member read by `parse` (which answers nothing for text it refuses).
template <typename Value, typename Parse> bool readParsedText(element value, Value& out, Parse parse)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    // out is assigned only on success, so a refused text leaves the target as it was.
    std::optional<Value> parsed = parse(text);
    if (!parsed) {
        return false;
    }
    out = std::move(*parsed);
    return true;
}

bool readInstant(element value, QDateTime& out)
{
    return readParsedText(value, out, [](std::string_view text) { return InternetDateTime::parse(text); });
}

bool readUuid(element value, QUuid& out)
{
    return readParsedText(value, out, [](std::string_view text) { return UuidText::parse(text); });
}

bool readTexts(element value, QStringList& out)
{
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS) {
        return false;
    }
    // Grown item by item: the array's length says nothing until its items are checked.
    out.clear();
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
    // For a plain member, null resets it to a value-initialized T: 0 for a counter, an empty list
    // for deckIDs.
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
    // Read into a local first, so a failing read leaves the optional as it was.
    T result{};
    if (!read(value, result)) {
        return false;
    }
    out = std::move(result);
    return true;
}

bool readKind(element value, ActivityEvent::Kind& kind)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    // Only the exact lowercase texts that writeEvent produces are accepted; any other kind refuses
    // the record.
    if (text == "saved") {
        kind = ActivityEvent::Kind::saved;
    } else if (text == "reviewed") {
        kind = ActivityEvent::Kind::reviewed;
    } else {
        return false;
    }
    return true;
}

// Only objects and arrays can hold keys, so only they need the repeated-key check.
bool isContainer(element value)
{
    const element_type type = value.type();
    return type == element_type::OBJECT || type == element_type::ARRAY;
}

// The members of one record object that the format does not know: they are kept
// aside so that a repeated one can be found after the known ones are read.
class OtherMembers {
public:
    void add(const simdjson::dom::key_value_pair& member)
    {
        // Keys are views into the parsed document and stay valid only until that document is
        // parsed into again.
        m_keys.push_back(member.key);
        if (isContainer(member.value)) {
            m_containers.push_back(member.value);
        }
    }

    bool distinct()
    {
        // Sorting puts equal keys side by side, so a repeat shows up as two adjacent equal
        // entries.
        if (m_keys.size() > 1) {
            std::sort(m_keys.begin(), m_keys.end());
            if (std::adjacent_find(m_keys.begin(), m_keys.end()) != m_keys.end()) {
                return false;
            }
        }
        // Nested objects inside each unknown member must also have distinct keys, at any depth.
        return std::all_of(m_containers.begin(), m_containers.end(), DeckFileRecords::keysAreDistinct);
    }

private:
    std::vector<std::string_view> m_keys;
    std::vector<element> m_containers;
};

// Notes which members of a record were seen; false for the second sighting of one.
class SeenMembers {
public:
    bool see(int member)
    {
        // The bit indexes used here run from 0 to 15, one per known key.
        const unsigned bit = 1U << member;
        if ((m_seen & bit) != 0) {
            return false;
        }
        m_seen |= bit;
        return true;
    }

    bool allOf(int firstCount) const
    {
        // For example, allOf(9) builds the mask 0x1FF and needs bits 0 to 8 all set.
        const unsigned required = (1U << firstCount) - 1;
        return (m_seen & required) == required;
    }

private:
    unsigned m_seen = 0;
};

// ---- Writing values --------------------------------------------------------------

void writeInstant(JsonTextWriter& writer, const QDateTime& instant)
{
    // All 20 bytes are emitted, so formatTo must fill every one. A false result means the instant
    // cannot be held, and the throw abandons the whole encoding.
    char text[20];
    if (!InternetDateTime::formatTo(instant, text)) {
        throw DeckFileEncodingError();
    }
    writer.plainString(std::string_view(text, sizeof text));
}

void writeUuid(JsonTextWriter& writer, const QUuid& uuid)
{
    // The 36-character hyphenated text form; all of it is written.
    char text[36];
    UuidText::formatTo(uuid, text);
    writer.plainString(std::string_view(text, sizeof text));
}

// One record object given as its own text, read with the thread's parser into a
// small document of its own (the large one of the last deck stays as it is).
template <typename T, typename Reader> std::optional<T> readRecordText(std::string_view json, Reader read)
{
    // A record gets its own per-thread document, so parsing it does not overwrite the large deck
    // document kept in threadDocument.
    thread_local simdjson::dom::document document;
    thread_local std::vector<char> padded;
    // Copying into a buffer that is longer by the padding puts readable bytes behind the text.
    // With realloc_if_needed false, the parser then reads the copy in place.
    padded.resize(json.size() + simdjson::SIMDJSON_PADDING);
    std::copy(json.begin(), json.end(), padded.begin());
    element value;
    if (DeckFileRecords::threadParser()
            .parse_into_document(document, reinterpret_cast<const uint8_t*>(padded.data()), json.size(),
                                 false)
            .get(value) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    T record;
    if (!read(value, record)) {
        return std::nullopt;
    }
    return record;
}

} // namespace

namespace DeckFileRecords {

bool readInteger(element value, qint64& out)
{
    // Any other type is refused, an unsigned integer too large for qint64 included.
    switch (value.type()) {
    case element_type::INT64:
        // value_unsafe is sound here because the switch has already checked the type.
        out = value.get_int64().value_unsafe();
        return true;
    case element_type::DOUBLE: {
        // 4.0 is an integer written with a fraction; accept it like 4.
        const double number = value.get_double().value_unsafe();
        constexpr double limit = 9'223'372'036'854'775'808.0; // 2^63
        // For example, 4.0 gives 4 and 4.5 is refused. -2^63 exactly is accepted, while 2^63 and
        // above do not fit a qint64 and are refused.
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

simdjson::dom::parser& threadParser()
{
    // One parser per thread, shared by deck and record reads. Its buffers grow to the largest
    // input and stay until releaseDeckDecodingBuffers replaces it.
    thread_local simdjson::dom::parser parser;
    return parser;
}

simdjson::dom::document& threadDocument()
{
    thread_local simdjson::dom::document document;
    return document;
}

bool readCard(element value, Card& card)
{
    object fields;
    if (value.get_object().get(fields) != simdjson::SUCCESS) {
        return false;
    }
    SeenMembers seen;
    OtherMembers others;
    for (const simdjson::dom::key_value_pair field : fields) {
        const std::string_view key = field.key;
        const element member = field.value;
        bool read = true;
        // The nine required members come first (bits 0 to 8).
        if (key == "id") {
            read = seen.see(0) && readUuid(member, card.id);
        } else if (key == "english") {
            read = seen.see(1) && readText(member, card.english);
        } else if (key == "russian") {
            read = seen.see(2) && readText(member, card.russian);
        } else if (key == "createdAt") {
            read = seen.see(3) && readInstant(member, card.createdAt);
        } else if (key == "updatedAt") {
            read = seen.see(4) && readInstant(member, card.updatedAt);
        } else if (key == "nextReviewAt") {
            read = seen.see(5) && readInstant(member, card.nextReviewAt);
        } else if (key == "intervalDays") {
            read = seen.see(6) && readInteger(member, card.intervalDays);
        } else if (key == "repetitions") {
            read = seen.see(7) && readInteger(member, card.repetitions);
        } else if (key == "easeFactor") {
            // easeFactor is the one required member read as a double, so a fraction is kept as
            // given.
            read = seen.see(8) && readNumber(member, card.easeFactor);
        } else if (key == "deckIDs") {
            // From here on members are optional: absent or null keeps the default, and allOf(9)
            // does not check their bits, though a repeat is still refused.
            read = seen.see(9) && readOptional(member, card.deckIDs, readTexts);
        } else if (key == "productiveAttempts") {
            read = seen.see(10) && readOptional(member, card.productiveAttempts, readInteger);
        } else if (key == "productiveCorrect") {
            read = seen.see(11) && readOptional(member, card.productiveCorrect, readInteger);
        } else if (key == "contextUses") {
            read = seen.see(12) && readOptional(member, card.contextUses, readInteger);
        } else if (key == "productivePracticeDays") {
            read = seen.see(13) && readOptional(member, card.productivePracticeDays, readTexts);
        } else if (key == "lastProductiveAt") {
            read = seen.see(14) && readOptional(member, card.lastProductiveAt, readInstant);
        } else if (key == "bestRecallMilliseconds") {
            read = seen.see(15) && readOptional(member, card.bestRecallMilliseconds, readInteger);
        } else {
            // An unknown key does not stop the read, but Card has no place for it, so it is gone
            // after the next write.
            others.add(field);
        }
        if (!read) {
            return false;
        }
    }
    // Refuses a card that lacks any of the nine required members or has repeated unknown keys at
    // any depth.
    return seen.allOf(9) && others.distinct();
}

bool readEvent(element value, ActivityEvent& event)
{
    object fields;
    if (value.get_object().get(fields) != simdjson::SUCCESS) {
        return false;
    }
    SeenMembers seen;
    OtherMembers others;
    for (const simdjson::dom::key_value_pair field : fields) {
        const std::string_view key = field.key;
        bool read = true;
        if (key == "id") {
            read = seen.see(0) && readUuid(field.value, event.id);
        } else if (key == "cardID") {
            read = seen.see(1) && readUuid(field.value, event.cardID);
        } else if (key == "kind") {
            read = seen.see(2) && readKind(field.value, event.kind);
        } else if (key == "occurredAt") {
            read = seen.see(3) && readInstant(field.value, event.occurredAt);
        } else {
            others.add(field);
        }
        if (!read) {
            return false;
        }
    }
    // All four event members are required.
    return seen.allOf(4) && others.distinct();
}

bool keysAreDistinct(element value)
{
    // Depth first with a stack of our own: the depth of a hostile document is not
    // ours to spend on the call stack.
    std::vector<element> pending{value};
    std::vector<std::string_view> keys;
    while (!pending.empty()) {
        const element current = pending.back();
        pending.pop_back();
        // Keys are checked within each object only: the keys list is reused, so sibling objects
        // may use the same names.
        if (current.type() == element_type::OBJECT) {
            keys.clear();
            for (const simdjson::dom::key_value_pair field : object(current)) {
                keys.push_back(field.key);
                if (isContainer(field.value)) {
                    // Only containers are pushed, because scalars hold no keys.
                    pending.push_back(field.value);
                }
            }
            std::sort(keys.begin(), keys.end());
            if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
                return false;
            }
        } else if (current.type() == element_type::ARRAY) {
            for (const element item : array(current)) {
                if (isContainer(item)) {
                    pending.push_back(item);
                }
            }
        }
    }
    return true;
}

std::optional<Card> readCardText(std::string_view json)
{
    // Reads a single card given as its own JSON text, by the same rules as a card inside a deck
    // file.
    return readRecordText<Card>(json, readCard);
}

std::optional<ActivityEvent> readEventText(std::string_view json)
{
    return readRecordText<ActivityEvent>(json, readEvent);
}

void writeCard(JsonTextWriter& writer, const Card& card)
{
    // Members in ascending key order.
    writer.beginObject();
    // Counters appear only when positive and lists only when non-empty; when absent, they read
    // back as 0 or empty. bestRecallMilliseconds is written whenever it is set, 0 included.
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
    // Any kind other than saved is written as reviewed; the enum has only these two.
    writer.plainString(event.kind == ActivityEvent::Kind::saved ? "saved" : "reviewed");
    writer.key("occurredAt");
    writeInstant(writer, event.occurredAt);
    writer.endObject();
}

} // namespace DeckFileRecords
