/*
 * Connects Qt HTTP Server to the backend API. start creates a ConnectionGate, listens on it and
 * binds it. Qt HTTP Server then parses each connection's request, and handleRequest matches it
 * against the admission the gate recorded for that socket. answer awaits BackendApi::serve and
 * then calls write, which either hands the reply to a stream or writes it and closes the
 * connection, so each connection carries one request. A status outside a fixed list is sent as
 * 500.
 */
#include "BackendHttpServer.h"

#include "AnswerStream.h"
#include "BackendError.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcBackendHttp, "lexorin.backend.http")

namespace {

// Statuses this server answers with once Qt HTTP Server holds the connection (its
// responder knows a fixed table of them).
bool isServedStatus(int status)
{
    switch (status) {
    case 200:
    case 204:
    case 400:
    case 401:
    case 404:
    case 422:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

// Turns Qt's method enumerator name into the upper-case token seen on the wire, such as Get into
// GET; an unknown value gives an empty array.
QByteArray methodName(const QHttpServerRequest& request)
{
    const char* key =
        QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(request.method()));
    return key ? QByteArray(key).toUpper() : QByteArray();
}

} // namespace

BackendHttpServer::BackendHttpServer(BackendApi& api, ConnectionGate::Limits limits, QObject* parent)
    : QAbstractHttpServer(parent), m_api(api), m_limits(limits)
{
}

quint16 BackendHttpServer::start(const QHostAddress& address, quint16 port,
                                 std::optional<QSslConfiguration> tls)
{
    // The gate is a child of this server. When listening fails it is deleted before the throw, so
    // no unbound gate is left behind.
    auto* gate = new ConnectionGate(m_api, m_limits, std::move(tls), this);
    if (!gate->listen(address, port)) {
        const QString reason = gate->errorString();
        delete gate;
        throw BackendError(
            BackendError::Kind::configuration,
            QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(reason));
    }
    bind(gate);
    m_gate = gate;
    // serverPort is the port actually bound, the chosen one when 0 was asked.
    return gate->serverPort();
}

bool BackendHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // One request per connection: whatever the client sends after it is never parsed.
    disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    // Without a bound gate, or without an admission recorded for this socket, the request never
    // passed the gate, so it is answered with 500 instead of being served.
    std::optional<Admission> admission = m_gate ? m_gate->takeAdmission(socket) : std::nullopt;
    if (!admission) {
        write(socket, request, ApiResponse::error(500, QStringLiteral("a request that was not admitted")));
        return true;
    }
    // The gate and the parser read the same bytes; a disagreement is refused.
    if (methodName(request) != admission->head.method ||
        request.url().path(QUrl::FullyEncoded).toLatin1() != admission->head.path() ||
        request.body().size() != admission->head.contentLength) {
        write(socket, request, ApiResponse::error(400, QStringLiteral("malformed request")));
        return true;
    }
    // The socket is held in a QPointer because it can be destroyed while the API is awaited.
    // Returning true tells Qt HTTP Server the request is handled.
    answer(QPointer<QTcpSocket>(socket), &request, std::move(*admission), request.body());
    return true;
}

void BackendHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    write(socket, request, ApiResponse::error(404, QStringLiteral("no such address")));
}

QCoro::Task<void> BackendHttpServer::answer(QPointer<QTcpSocket> socket, const QHttpServerRequest* request,
                                            Admission admission, QByteArray body)
{
    // Taken before the admission moves into serve, for the log line written once the status is
    // known.
    const QByteArray line = admission.head.method + ' ' + admission.head.path();
    const QString learner = admission.learner ? admission.learner->name : QStringLiteral("-");
    const ApiResponse response = co_await m_api.serve(std::move(admission), std::move(body));
    qCInfo(lcBackendHttp).noquote() << QString::fromLatin1(line) << response.status << learner;
    // The request lives as long as its socket, and nothing parses into it any more.
    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
        write(socket, *request, response);
    }
}

void BackendHttpServer::write(QTcpSocket* socket, const QHttpServerRequest& request,
                              const ApiResponse& response)
{
    // A status the responder's table lacks, such as 405 or 429, is replaced by a 500 here.
    const ApiResponse& sent = isServedStatus(response.status)
                                  ? response
                                  : ApiResponse::error(500, QStringLiteral("internal error"));
    // A non-204 body longer than AnswerStream::ahead is streamed, and write returns without
    // closing the socket itself. A short JSON error goes through the responder instead.
    if (sent.status != 204 && sent.body.size() > AnswerStream::ahead) {
        // A snapshot: sent as the client reads it, never copied whole into the socket.
        AnswerStream::send(socket, sent.headHttp(), sent.body, m_limits.answerStallTimeout);
        return;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(sent.status));
    for (const auto& [name, value] : sent.headerFields()) {
        responder.writeHeader(name, value);
    }
    responder.writeBody(sent.status == 204 ? QByteArray() : sent.body);
    // Closing after every answer keeps the rule of one request per connection.
    socket->disconnectFromHost();
}
