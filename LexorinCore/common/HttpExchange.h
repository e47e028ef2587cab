#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoroTask>

#include <chrono>
#include <stop_token>

class QNetworkAccessManager;

// One HTTP request and its answer, as every client of the product sends it.
namespace HttpExchange {

struct Response {
    int status = 0; // 0 when the answer was not HTTP
    QByteArray body;
};

// Sends `request` with `method` and `body` through the process's one network
// session. `timeout` bounds the whole exchange, not only silences. A stop request
// aborts the request at once (the server sees the connection close) and the call
// throws CancellationError; a transport failure throws NetworkError. An answer with
// any HTTP status is returned: judging the status is the caller's business.
// No retry, ever.
QCoro::Task<Response> send(QNetworkAccessManager* session, QNetworkRequest request, QByteArray method,
                           QByteArray body, std::chrono::milliseconds timeout, std::stop_token stop);

} // namespace HttpExchange
