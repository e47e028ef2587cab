#include "HttpConnection.h"

#include <sys/socket.h>

HttpConnection::HttpConnection(QTcpSocket* socket, HttpServer::Handler handler, HttpServer::Settings settings,
                               QObject* parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler)), m_settings(settings),
      m_reader(settings.limits)
{
    m_socket->setParent(this);
    // Qt reads from the kernel into its own buffer without bound unless told; with a
    // bound, a client sending more than one request's worth is held back by TCP.
    m_socket->setReadBufferSize(m_reader.capacity() + 1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_settings.idleTimeout);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_closing) {
            end();
        } else if (!m_busy) {
            if (m_buffer.isEmpty()) {
                end();
            } else {
                refuse(HttpResponse::error(408, QStringLiteral("the request did not arrive in time")));
            }
        }
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::end);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::end);
    m_idle.start();
    if (m_socket->bytesAvailable() > 0) {
        readAvailable();
    }
}

HttpConnection::~HttpConnection()
{
    m_stop.request_stop();
}

void HttpConnection::end()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_stop.request_stop();
    m_idle.stop();
    m_socket->abort();
    emit finished();
    deleteLater();
}

void HttpConnection::readAvailable()
{
    if (m_ended) {
        return;
    }
    if (m_closing) {
        // The answer is out or going out: what the client still sends is dropped unread.
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    // The time runs from a request's first byte, not from its latest one: a client that
    // trickles a byte at a time gets no more time than one that sends nothing.
    const bool requestStarts = m_buffer.isEmpty();
    const qsizetype room = m_reader.capacity() + 1 - m_buffer.size();
    if (room > 0) {
        m_buffer += m_socket->read(room);
    }
    if (requestStarts) {
        m_idle.start();
    }
    processBuffer();
}

void HttpConnection::processBuffer()
{
    if (m_busy || m_closing || m_ended) {
        return;
    }
    const HttpRequestReader::Result result = m_reader.read(m_buffer);
    switch (result.kind) {
    case HttpRequestReader::Result::Kind::incomplete:
        if (m_buffer.size() > m_reader.capacity()) {
            refuse(HttpResponse::error(413, QStringLiteral("the request is too large")));
        } else if (result.expectsContinue && !m_continued) {
            // The client waits for this before it sends a body that is within the limit.
            m_continued = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    case HttpRequestReader::Result::Kind::failure:
        refuse(*result.failure);
        return;
    case HttpRequestReader::Result::Kind::request:
        break;
    }
    m_buffer.remove(0, result.consumed);
    m_continued = false;
    m_busy = true;
    m_idle.stop();
    answer(this, m_handler, result.request, m_stop.get_token());
}

QCoro::Task<void> HttpConnection::answer(QPointer<HttpConnection> self, HttpServer::Handler handler,
                                         HttpRequest request, std::stop_token stop)
{
    const bool keepAlive = request.keepAlive;
    const bool withBody = request.method != "HEAD";
    std::optional<HttpResponse> response;
    try {
        HttpResponse answered = co_await handler(std::move(request), std::move(stop));
        response = std::move(answered);
    } catch (...) {
        response = HttpResponse::error(500, QStringLiteral("internal error"));
    }
    if (!self || self->m_ended) {
        co_return;
    }
    self->m_busy = false;
    self->write(*response, keepAlive, withBody);
    if (keepAlive && !response->close) {
        self->m_idle.start();
        // A request sent right behind the last one may already be waiting.
        if (self->m_socket->bytesAvailable() > 0) {
            self->readAvailable();
        } else {
            self->processBuffer();
        }
    }
}

void HttpConnection::write(const HttpResponse& response, bool keepAlive, bool withBody)
{
    m_socket->write(response.serialized(keepAlive, withBody));
    if (!keepAlive || response.close) {
        closeAfterWriting();
    }
}

void HttpConnection::refuse(const HttpResponse& response)
{
    if (m_ended || m_closing) {
        return;
    }
    HttpResponse closing = response;
    closing.close = true;
    m_busy = false;
    write(closing, false);
}

void HttpConnection::closeAfterWriting()
{
    m_closing = true;
    m_buffer.clear();
    m_socket->skip(m_socket->bytesAvailable());
    // Once the answer is out, the sending side closes; the client reads the answer and
    // closes its side. Closing both at once while the client still sends would reset
    // the connection and could lose the answer, so unread data is dropped meanwhile.
    auto shutDownSending = [this] {
        if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        }
    };
    connect(m_socket, &QTcpSocket::bytesWritten, this, shutDownSending);
    m_socket->flush();
    shutDownSending();
    m_idle.setInterval(std::chrono::milliseconds(2000));
    m_idle.start();
}
