#pragma once

#include "ApiResponse.h"
#include "BackendApi.h"
#include "ConnectionGate.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>

#include <QCoroTask>

#include <optional>

class QHttpServerRequest;

// The backend's HTTP server: Qt HTTP Server parses each request that the gate let
// through, the API answers it, and the connection closes after the answer (one
// request per connection, so no request bypasses the gate).
class BackendHttpServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    BackendHttpServer(BackendApi& api, ConnectionGate::Limits limits, QObject* parent = nullptr);

    // Listens on `address`:`port` (0: any free port), with TLS when given one.
    // Returns the port; throws BackendError (configuration) when it cannot listen.
    quint16 start(const QHostAddress& address, quint16 port, std::optional<QSslConfiguration> tls = {});

    ConnectionGate* gate() const { return m_gate; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QCoro::Task<void> answer(QPointer<QTcpSocket> socket, const QHttpServerRequest* request,
                             Admission admission, QByteArray body);
    void write(QTcpSocket* socket, const QHttpServerRequest& request, const ApiResponse& response);

    BackendApi& m_api;
    const ConnectionGate::Limits m_limits;
    QPointer<ConnectionGate> m_gate;
};
