#include "ConnectionGate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcConnectionGate, "lexorin.backend.gate")

namespace {

// What a refused client may still send while it reads the answer.
constexpr qint64 discardedAtMost = 1024 * 1024;
constexpr std::chrono::milliseconds lingerAtMost{2000};
constexpr std::chrono::milliseconds quietFor{250};
// Room for the head and a little more in the read buffer beyond a declared body.
constexpr qint64 readSlack = 64 * 1024;

// Whether the client may still be sending a body it declared (or one we cannot know).
bool bodyMayFollow(QTcpSocket* socket, const HttpRequestHead& head)
{
    if (head.chunked) {
        return true;
    }
    return head.contentLength > 0 && socket->bytesAvailable() < head.headLength + head.contentLength;
}

} // namespace

ConnectionGate::ConnectionGate(BackendApi& api, Limits limits, std::optional<QSslConfiguration> tls,
                               QObject* parent, RefusalLog refusals)
    : QTcpServer(parent), m_api(api), m_limits(limits), m_refusals(std::move(refusals)), m_tls(std::move(tls))
{
}

std::optional<Admission> ConnectionGate::takeAdmission(QTcpSocket* socket)
{
    const auto found = m_admitted.find(socket);
    if (found == m_admitted.end()) {
        return std::nullopt;
    }
    Admission admission = std::move(found.value());
    m_admitted.erase(found);
    return admission;
}

void ConnectionGate::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* secure = new QSslSocket(this);
        secure->setSslConfiguration(*m_tls);
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcConnectionGate) << "cannot take a connection:" << socket->errorString();
        delete socket;
        return;
    }
    Connection& connection = m_connections[socket];
    connect(socket, &QObject::destroyed, this, &ConnectionGate::forget);
    connection.closer = connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Until the connection is handed on, any failure ends it: a peer that left, a
    // failed TLS handshake (plain HTTP sent to an HTTPS port), a broken network.
    connection.errorHandler =
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            socket->abort();
            socket->deleteLater();
        });

    if (m_connections.size() > m_limits.maxConnections) {
        if (m_tls) {
            socket->abort();
            socket->deleteLater();
        } else {
            refuse(socket, ApiResponse::error(503, QStringLiteral("too many connections; try again later")),
                   false);
        }
        return;
    }

    // A head must arrive whole within the head time-out, and no connection lives past
    // its lifetime (Qt HTTP Server has no time-outs of its own).
    auto* headTimer = new QTimer(socket);
    headTimer->setObjectName(QStringLiteral("headTimer"));
    headTimer->setSingleShot(true);
    connect(headTimer, &QTimer::timeout, this, [this, socket] {
        refuse(socket, ApiResponse::error(408, QStringLiteral("the request head did not arrive in time")),
               false);
    });
    headTimer->start(m_limits.headTimeout);
    QTimer::singleShot(m_limits.connectionLifetime, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });

    socket->setReadBufferSize(m_limits.maxHeadBytes + 1024);
    connection.headReader = connect(socket, &QIODevice::readyRead, this, [this, socket] { examine(socket); });
    if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
        secure->startServerEncryption();
    }
}

void ConnectionGate::examine(QTcpSocket* socket)
{
    const QByteArray bytes = socket->peek(m_limits.maxHeadBytes);
    HttpRequestHead::Parsed parsed = HttpRequestHead::parse(bytes, m_limits.maxHeadBytes);
    switch (parsed.problem) {
    case HttpRequestHead::Problem::incomplete:
        return;
    case HttpRequestHead::Problem::tooLarge:
        refuse(
            socket,
            ApiResponse::error(
                431, QStringLiteral("the request head is larger than %1 bytes").arg(m_limits.maxHeadBytes)),
            true);
        return;
    case HttpRequestHead::Problem::malformed:
        refuse(socket, ApiResponse::error(400, QStringLiteral("malformed request: ") + parsed.reason), true);
        return;
    case HttpRequestHead::Problem::none:
        break;
    }
    if (parsed.head.headers.size() > m_limits.maxHeaderFields) {
        refuse(socket,
               ApiResponse::error(431, QStringLiteral("the request head has more than %1 header fields")
                                           .arg(m_limits.maxHeaderFields)),
               true);
        return;
    }
    disconnect(m_connections.value(socket).headReader);
    if (auto* headTimer = socket->findChild<QTimer*>(QStringLiteral("headTimer"))) {
        headTimer->stop();
    }
    admit(QPointer<QTcpSocket>(socket), std::move(parsed.head));
}

QCoro::Task<void> ConnectionGate::admit(QPointer<QTcpSocket> socket, HttpRequestHead head)
{
    QPointer<ConnectionGate> self(this);
    std::variant<Admission, ApiResponse> decision = co_await m_api.admit(head);
    if (!self || !socket || socket->state() != QAbstractSocket::ConnectedState) {
        co_return; // the client went away meanwhile
    }
    if (const ApiResponse* refused = std::get_if<ApiResponse>(&decision)) {
        refuse(socket, *refused, bodyMayFollow(socket, head));
        co_return;
    }
    handOn(socket, std::get<Admission>(std::move(decision)));
}

void ConnectionGate::handOn(QTcpSocket* socket, Admission admission)
{
    const qint64 body = admission.head.contentLength;
    const std::optional<qint64> learnerId =
        admission.learner ? std::optional<qint64>(admission.learner->id) : std::nullopt;
    const qint64 learnersOwn = learnerId ? m_bodyBytesInFlightByLearner.value(*learnerId) : 0;
    const bool overShare = body > 0 && learnersOwn + body > m_limits.maxBodyBytesInFlightPerLearner;
    if (m_bodyBytesInFlight + body > m_limits.maxBodyBytesInFlight || overShare) {
        ApiResponse busy = ApiResponse::error(
            503, overShare
                     ? QStringLiteral("your other uploads are still arriving; try again when they are done")
                     : QStringLiteral("the backend is busy; try again shortly"));
        busy.extraHeaders.append(std::pair<QByteArray, QByteArray>{"Retry-After", "1"});
        refuse(socket, busy, bodyMayFollow(socket, admission.head));
        return;
    }
    Connection& connection = m_connections[socket];
    connection.reservedBodyBytes = body;
    connection.learnerId = learnerId;
    m_bodyBytesInFlight += body;
    if (learnerId && body > 0) {
        m_bodyBytesInFlightByLearner[*learnerId] += body;
    }
    if (admission.head.expectsContinue && body > 0) {
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    // Room for exactly this request: the parser's transaction keeps it all buffered
    // until it is complete, and anything sent after it is never parsed.
    socket->setReadBufferSize(admission.head.headLength + body + readSlack);
    // From here Qt HTTP Server deletes the socket when it disconnects.
    disconnect(connection.closer);
    disconnect(connection.errorHandler);
    m_admitted.insert(socket, std::move(admission));
    addPendingConnection(socket);
    if (socket->bytesAvailable() > 0) {
        // The head (and maybe some body) is already buffered; no new readyRead would
        // tell the parser about it.
        emit socket->readyRead();
    }
}

void ConnectionGate::refuse(QTcpSocket* socket, const ApiResponse& response, bool bodyComing)
{
    m_refusals.note(
        socket->peerAddress(), response.status,
        QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString());
    const Connection connection = m_connections.value(socket);
    disconnect(connection.headReader);
    if (auto* headTimer = socket->findChild<QTimer*>(QStringLiteral("headTimer"))) {
        headTimer->stop();
    }
    socket->write(response.toHttp());
    if (!bodyComing) {
        socket->disconnectFromHost(); // after the answer is written
        return;
    }
    // Closing with unread bytes makes the system reset the connection, and a client
    // still uploading might then never see the answer. So what it sends for a moment
    // is discarded (never looked at), at most a little, and then the connection closes.
    // It closes once the client is quiet for a moment, or after the linger time.
    auto* quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    connect(quiet, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    auto discarded = std::make_shared<qint64>(0);
    auto discard = [socket, discarded, quiet] {
        while (socket->bytesAvailable() > 0 && *discarded < discardedAtMost) {
            const qint64 skipped = socket->skip(socket->bytesAvailable());
            if (skipped <= 0) {
                break;
            }
            *discarded += skipped;
        }
        if (*discarded >= discardedAtMost) {
            socket->disconnectFromHost();
        } else {
            quiet->start(quietFor);
        }
    };
    connect(socket, &QIODevice::readyRead, socket, discard);
    discard();
    QTimer::singleShot(lingerAtMost, socket, [socket] { socket->disconnectFromHost(); });
}

void ConnectionGate::forget(QObject* socket)
{
    const auto found = m_connections.find(socket);
    if (found != m_connections.end()) {
        m_bodyBytesInFlight -= found->reservedBodyBytes;
        if (found->learnerId && found->reservedBodyBytes > 0) {
            auto own = m_bodyBytesInFlightByLearner.find(*found->learnerId);
            if (own != m_bodyBytesInFlightByLearner.end() && (*own -= found->reservedBodyBytes) <= 0) {
                m_bodyBytesInFlightByLearner.erase(own);
            }
        }
        m_connections.erase(found);
    }
    m_admitted.remove(socket);
}
