#pragma once

#include "HttpMessage.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <stop_token>

// A small HTTP/1.1 server for a JSON API: it reads one request at a time per
// connection within the reader's limits (an oversized body is refused from its
// headers, and the socket never buffers more than one request's worth), answers it
// through the handler, and keeps the connection for the next request unless told
// otherwise. A connection idle for `idleTimeout` is closed, and a request must arrive
// whole within `idleTimeout` of its first byte (408); past `maximumConnections`
// a new one is answered 503 and closed. A client that goes away stops its request's
// handler through the stop token.
class HttpServer : public QObject {
    Q_OBJECT

public:
    // Never throws: a failure is an answer.
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest, std::stop_token)>;

    struct Settings {
        HttpRequestReader::Limits limits;
        std::chrono::milliseconds idleTimeout{10000};
        int maximumConnections = 64;
    };

    HttpServer(Handler handler, Settings settings, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    QAbstractSocket::SocketError serverError() const { return m_server.serverError(); }
    quint16 serverPort() const { return m_server.serverPort(); }
    QHostAddress serverAddress() const { return m_server.serverAddress(); }
    int openConnections() const { return m_openConnections; }

private:
    void acceptConnections();

    Handler m_handler;
    Settings m_settings;
    QTcpServer m_server;
    int m_openConnections = 0;
};
