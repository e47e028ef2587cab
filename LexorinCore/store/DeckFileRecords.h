#pragma once

#include "ActivityEvent.h"
#include "Card.h"

#include <simdjson.h>

#include <optional>
#include <string_view>

class JsonTextWriter;

// One card object or event object of the deck file: the member-level half of the
// format, shared by reading a whole deck and by writing one again record by record.
namespace DeckFileRecords {

// Fewer bytes than the shortest card and event objects that can be read (all
// required members, empty texts, no spaces): a file of n bytes cannot hold more
// records than n divided by these, whatever its arrays claim.
constexpr std::size_t fewestCardBytes = 200;
constexpr std::size_t fewestEventBytes = 128;

// Each reads every member of the object once; false for a missing required member,
// a wrong type, a malformed value or a member written twice. Members the format does
// not know are ignored, but they too may not repeat, nor any key inside them.
bool readCard(simdjson::dom::element value, Card& card);
bool readEvent(simdjson::dom::element value, ActivityEvent& event);

// An integer, also one written with a zero fraction (4.0), within 64 bits.
bool readInteger(simdjson::dom::element value, qint64& out);

// Whether no object in `value`, at any depth, has the same key twice (compared after
// unescaping, so "id" and "\u0069d" are the same key).
bool keysAreDistinct(simdjson::dom::element value);

// One object as its own JSON text (`json` needs no padding).
std::optional<Card> readCardText(std::string_view json);
std::optional<ActivityEvent> readEventText(std::string_view json);

// Members in ascending key order, optional card members only when they carry
// information. Throws DeckFileEncodingError for an instant outside the years 0000 to
// 9999.
void writeCard(JsonTextWriter& writer, const Card& card);
void writeEvent(JsonTextWriter& writer, const ActivityEvent& event);

// The parser of the calling thread. It keeps its buffers between documents: reading a
// large deck again reuses them instead of faulting in fresh memory.
simdjson::dom::parser& threadParser();
// The calling thread's document for a whole deck (kept like the parser).
simdjson::dom::document& threadDocument();

} // namespace DeckFileRecords
