/*
 * Accepts TCP connections and gives each one to an HttpConnection that the server parents. The
 * number of open connections is kept by adding one per accepted socket and removing one on each
 * connection's finished signal.
 */
#include "HttpServer.h"

#include "HttpConnection.h"

HttpServer::HttpServer(Handler handler, Settings settings, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_settings(settings)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpServer::acceptConnections()
{
    // Takes every pending socket, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, m_handler, m_settings, this);
        ++m_openConnections;
        connect(connection, &HttpConnection::finished, this, [this] { --m_openConnections; });
        // A connection over the limit is still created and counted, then answered 503 and closed.
        // Its finished signal lowers the count again.
        if (m_openConnections > m_settings.maximumConnections) {
            connection->refuse(HttpResponse::error(503, QStringLiteral("too many connections")));
        }
    }
}
