#include "HttpExchange.h"

#include "CancellationError.h"
#include "NetworkError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>

#include <memory>
#include <optional>

namespace {

int defaultPort(const QUrl& url)
{
    return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

NetworkError transportError(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return NetworkError(NetworkError::Kind::connectionRefused);
    case QNetworkReply::HostNotFoundError:
        return NetworkError(NetworkError::Kind::hostNotFound);
    case QNetworkReply::TimeoutError:
        return NetworkError(NetworkError::Kind::timedOut);
    default:
        return NetworkError(NetworkError::Kind::other, reply.errorString());
    }
}

// Scheme, host and port alike (a relative target has been resolved against the request).
bool sameOrigin(const QUrl& origin, const QUrl& target)
{
    const QUrl resolved = origin.resolved(target);
    return resolved.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
           resolved.host().compare(origin.host(), Qt::CaseInsensitive) == 0 &&
           resolved.port(defaultPort(resolved)) == origin.port(defaultPort(origin));
}

} // namespace

namespace HttpExchange {

QCoro::Task<Response> send(QNetworkAccessManager* session, QNetworkRequest request, QByteArray method,
                           QByteArray body, std::chrono::milliseconds timeout, std::stop_token stop,
                           AnswerBody answerBody, qint64 bodyLimit)
{
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    // Requests carry secrets (the DeepL key, the backend's token) and the learner's deck: a
    // redirect is followed only to the same origin (scheme, host and port). Another origin
    // ends the exchange, and the failure names where the server pointed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // The reply is deleted only after it finished: a coroutine awaiting a deleted
    // reply would never resume.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        session->sendCustomRequest(request, method, body), [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* const pending = reply.get();

    std::optional<QUrl> refusedRedirect;
    QObject redirectWatch;
    QObject::connect(pending, &QNetworkReply::redirected, &redirectWatch,
                     [pending, origin = request.url(), &refusedRedirect](const QUrl& target) {
                         if (sameOrigin(origin, target)) {
                             emit pending->redirectAllowed();
                             return;
                         }
                         refusedRedirect = target;
                         QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
                     });

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, pending, [pending, &timedOut] {
        timedOut = true;
        pending->abort();
    });
    deadline.start(timeout);

    // The body is measured as it arrives. Past the limit the reply is aborted from the
    // event loop (aborting inside its own signal would finish it mid-emission).
    bool tooLarge = false;
    qint64 droppedBytes = 0;
    QObject bodyWatch;
    QObject::connect(pending, &QNetworkReply::readyRead, &bodyWatch,
                     [pending, answerBody, bodyLimit, &tooLarge, &droppedBytes] {
                         if (tooLarge) {
                             return;
                         }
                         qint64 received = pending->bytesAvailable();
                         if (answerBody == AnswerBody::dropped) {
                             droppedBytes += pending->skip(received);
                             received = droppedBytes;
                         }
                         if (received > bodyLimit) {
                             tooLarge = true;
                             QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });
    {
        // Stops are requested from the thread that owns the reply (the caller's);
        // the queued form covers any other thread.
        const std::stop_callback abortOnStop(stop, [pending] {
            QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::AutoConnection);
        });
        co_await pending;
    }
    deadline.stop();

    if (stop.stop_requested()) {
        throw CancellationError();
    }
    if (timedOut) {
        throw NetworkError(NetworkError::Kind::timedOut);
    }
    if (refusedRedirect) {
        throw NetworkError(
            NetworkError::Kind::other,
            QStringLiteral("сервер перенаправил запрос на другой адрес (%1); Lexorin туда не переходит")
                .arg(refusedRedirect->toDisplayString()));
    }
    const QVariant status = pending->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && pending->error() != QNetworkReply::NoError) {
        throw transportError(*pending);
    }
    if (answerBody == AnswerBody::dropped) {
        co_return Response{status.toInt(), {}, false};
    }
    if (tooLarge) {
        co_return Response{status.toInt(), {}, true};
    }
    co_return Response{status.toInt(), pending->readAll(), false};
}

} // namespace HttpExchange
