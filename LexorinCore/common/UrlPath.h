#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace UrlPath {

// The base address with `relativePath` appended as path segments, keeping the
// base's own path: http://host/prefix + "api/v1/x" gives http://host/prefix/api/v1/x.
QUrl appending(QUrl base, const QString& relativePath);

// Whether a base address can carry a request: valid, absolute, and with a host.
bool isUsableBase(const std::optional<QUrl>& base);

// Whether a host name is this machine: "localhost" (any case) or an address in 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString& host);

// Whether a base address may carry a secret (a bearer token): usable, and either HTTPS
// or plain HTTP to this machine (127.0.0.0/8, ::1, localhost). Plain HTTP to another
// host would show the token to everyone on the way.
bool mayCarrySecrets(const std::optional<QUrl>& base);

} // namespace UrlPath
