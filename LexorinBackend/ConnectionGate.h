#pragma once

#include "ApiResponse.h"
#include "BackendApi.h"
#include "HttpRequestHead.h"
#include "RefusalLog.h"

#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QTcpSocket;

// The listening socket in front of Qt HTTP Server. It reads a connection's request
// head itself (peeking, so the bytes stay for the parser), asks the API whether to
// take the request, and only then hands the connection on, with its read buffer sized
// to the declared body. A request that is refused (a body over the limit, no or an
// unknown token, too many requests, an unknown address) is answered from its head, and
// its body is never read. It also bounds the open connections, the bodies being read at
// once, the time to send a head and a connection's whole life. With TLS it terminates
// the encryption; the parser reads the decrypted stream.
class ConnectionGate : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        qsizetype maxHeadBytes = 16 * 1024;
        // Header fields in one head (Qt's parser stops at about a hundred with a vague
        // failure; past this the answer is 431 like the head's size).
        qsizetype maxHeaderFields = 64;
        int maxConnections = 256;
        qint64 maxBodyBytesInFlight = qint64(512) * 1024 * 1024;
        // One learner's share of it: one learner's slow uploads cannot keep the others out.
        qint64 maxBodyBytesInFlightPerLearner = qint64(160) * 1024 * 1024;
        std::chrono::milliseconds headTimeout{10'000};
        std::chrono::milliseconds connectionLifetime{300'000};
        // A client that reads nothing of a large answer for this long is cut off.
        std::chrono::milliseconds answerStallTimeout{30'000};
    };

    // `refusals` logs each refused request (by default to the warning log).
    ConnectionGate(BackendApi& api, Limits limits, std::optional<QSslConfiguration> tls,
                   QObject* parent = nullptr, RefusalLog refusals = RefusalLog());

    // The admission of a connection this gate handed on; taken once.
    std::optional<Admission> takeAdmission(QTcpSocket* socket);

    int openConnections() const { return m_connections.size(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection {
        QMetaObject::Connection headReader;
        QMetaObject::Connection closer;
        QMetaObject::Connection errorHandler;
        qint64 reservedBodyBytes = 0;
        std::optional<qint64> learnerId; // whose reservation it is
    };

    void examine(QTcpSocket* socket);
    QCoro::Task<void> admit(QPointer<QTcpSocket> socket, HttpRequestHead head);
    void handOn(QTcpSocket* socket, Admission admission);
    // Answers and closes. A client that may still be sending a body gets a moment to
    // read the answer: what it sends meanwhile is discarded, at most a little, then the
    // connection closes.
    void refuse(QTcpSocket* socket, const ApiResponse& response, bool bodyComing);
    void forget(QObject* socket);

    BackendApi& m_api;
    const Limits m_limits;
    RefusalLog m_refusals;
    const std::optional<QSslConfiguration> m_tls;
    QHash<QObject*, Connection> m_connections;
    QHash<QObject*, Admission> m_admitted;
    qint64 m_bodyBytesInFlight = 0;
    QHash<qint64, qint64> m_bodyBytesInFlightByLearner;
};
