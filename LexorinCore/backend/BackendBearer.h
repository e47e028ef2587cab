#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

// The learner's backend token as the clients send it.
namespace BackendBearer {

using TokenProvider = std::function<std::optional<QString>()>;

// The "Authorization" header's value for the stored token, nothing when none is stored.
// The provider (a secret store that may block on D-Bus or an unlock prompt) is read on a
// worker thread, never on the caller's. Throws CancellationError when stopped meanwhile.
QCoro::Task<std::optional<QByteArray>> header(TokenProvider provider, std::stop_token stop);

} // namespace BackendBearer
