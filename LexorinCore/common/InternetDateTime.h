#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>
#include <string_view>

// Instants as stored and exchanged: ISO 8601 internet date-time in UTC with whole
// seconds and the suffix Z, for example 2025-03-01T08:15:00Z. Years 0000 to 9999.
namespace InternetDateTime {

// The text of an instant; a fraction of a second is dropped. Nothing for an invalid
// instant or one outside the years 0000 to 9999, which the form cannot hold.
std::optional<QByteArray> format(const QDateTime& instant);

// The same text written into `out` (20 bytes); false, writing nothing, where
// format() gives nothing.
bool formatTo(const QDateTime& instant, char* out);

// Reads exactly the form above (no fraction, no offset other than Z); nothing otherwise.
std::optional<QDateTime> parse(std::string_view text);

// Whether an instant can be written in the form above.
bool isRepresentable(const QDateTime& instant);

} // namespace InternetDateTime
