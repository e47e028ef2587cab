#pragma once

#include <QByteArray>
#include <QUuid>

#include <optional>
#include <string_view>

// Identities as stored and exchanged: the canonical 36-character form
// (8-4-4-4-12 hexadecimal digits), written in upper case, read in either case.
namespace UuidText {

QByteArray format(const QUuid& uuid);
// The same 36 characters written into `out`.
void formatTo(const QUuid& uuid, char* out);
QString formatString(const QUuid& uuid);

std::optional<QUuid> parse(std::string_view text);
std::optional<QUuid> parse(const QString& text);

} // namespace UuidText
