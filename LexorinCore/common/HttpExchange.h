#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoroTask>

#include <chrono>
#include <stop_token>

class QNetworkAccessManager;

// One HTTP request and its answer, as every client of the product sends it.
namespace HttpExchange {

// The largest answer body a client reads unless it says otherwise: the services answer
// a few hundred bytes, so more than this is no answer of theirs. (A deck snapshot, read
// back from the backend, has its own larger limit.)
inline constexpr qint64 maximumBodyBytes = 1024 * 1024;

// What becomes of the answer's body.
enum class AnswerBody {
    kept,    // returned, up to maximumBodyBytes
    dropped, // never held: dropped as it arrives (only the status counts)
};

struct Response {
    int status = 0; // 0 when the answer was not HTTP
    QByteArray body;
    // The body passed its limit: the exchange ended there and `body` is empty.
    bool bodyTooLarge = false;
};

// Sends `request` with `method` and `body` through the process's one network
// session. `timeout` bounds the whole exchange, not only silences. A stop request
// aborts the request at once (the server sees the connection close) and the call
// throws CancellationError; a transport failure throws NetworkError. An answer with
// any HTTP status is returned: judging the status is the caller's business.
// A body larger than `bodyLimit` ends the exchange as soon as that much has arrived,
// so memory stays bounded whatever a server sends; with AnswerBody::dropped the body
// is not even buffered, and the status alone is returned. No retry, ever.
QCoro::Task<Response> send(QNetworkAccessManager* session, QNetworkRequest request, QByteArray method,
                           QByteArray body, std::chrono::milliseconds timeout, std::stop_token stop,
                           AnswerBody answerBody = AnswerBody::kept, qint64 bodyLimit = maximumBodyBytes);

} // namespace HttpExchange
