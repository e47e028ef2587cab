/*
 * Serves scripted HTTP/1.1 replies on a local port. A connection's bytes accumulate in a socket
 * property until the headers and the Content-Length body are whole; then the request is logged and
 * the next queued Answer decides the reply. respond() writes the reply at once, streams filler
 * paced by bytesWritten, or trickles the body one byte per timer tick, and each of these routes
 * closes the connection when it is done. A socket that disconnects before respond() marks it
 * answered counts toward closedUnanswered.
 */
#include "TestHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

TestHttpServer::TestHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The flag tells the disconnected handler whether the client got a reply or gave up.
            socket->setProperty("answered", false);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                if (!socket->property("answered").toBool()) {
                    ++m_closedUnanswered;
                }
                socket->deleteLater();
            });
        }
    });
    // Port 0 picks a free port; Q_ASSERT checks it only in debug builds, while listen() runs in
    // every build.
    const bool listening = m_server.listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(listening);
}

QUrl TestHttpServer::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    url.setPath(path);
    return url;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMilliseconds)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMilliseconds);
}

bool TestHttpServer::waitForClosedUnanswered(int count, int timeoutMilliseconds)
{
    return QTest::qWaitFor([&] { return m_closedUnanswered >= count; }, timeoutMilliseconds);
}

void TestHttpServer::serve(QTcpSocket* socket)
{
    // Partial data from earlier readyRead calls lives on the socket, so several connections can be
    // mid-request at once.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // For "GET /a?b HTTP/1.1", method is GET and target /a?b; a missing part comes back empty from
    // value().
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[index].left(colon).trimmed().toLower(),
                                   lines[index].mid(colon + 1).trimmed());
        }
    }
    // No Content-Length means no body; with Content-Length 10 the request waits until headerEnd +
    // 4 + 10 bytes are buffered.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length) {
        return; // the body is still on its way
    }
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    m_requests.append(request);

    Answer answer;
    // With the queue empty, the default Answer is 200 with body {}.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    // The socket stays open and unanswered, so a client that gives up adds to closedUnanswered.
    if (answer.never) {
        return;
    }
    if (answer.delayMilliseconds > 0) {
        // The socket owns the timer, so if the client closes and the socket is deleted first, the
        // delayed reply never runs.
        QTimer::singleShot(answer.delayMilliseconds, socket,
                           [this, socket, answer] { respond(socket, answer); });
    } else {
        respond(socket, answer);
    }
}

void TestHttpServer::respond(QTcpSocket* socket, const Answer& answer)
{
    socket->setProperty("answered", true);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    response += "Content-Type: application/json\r\n";
    const qint64 length = answer.streamedBytes > 0 ? answer.streamedBytes : answer.body.size();
    response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (answer.streamedBytes > 0) {
        socket->write(response);
        // The next chunk goes out only when the previous ones have left.
        auto left = std::make_shared<qint64>(answer.streamedBytes);
        const auto more = [this, socket, left] {
            // One 64 KiB block is reused for every write, so 150000 bytes go out as 65536, 65536
            // and 18928.
            static const QByteArray chunk(64 * 1024, 'x');
            // A disconnected client stops the stream where it was.
            if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState) {
                return;
            }
            if (*left == 0) {
                socket->disconnectFromHost();
                return;
            }
            const qint64 size = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), size);
            *left -= size;
            m_bytesStreamed += size;
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        // The header is usually still pending, so this call returns and bytesWritten starts the
        // flow.
        more();
        return;
    }
    if (answer.trickleMilliseconds <= 0) {
        // The close follows the Connection: close header; pending data is written first.
        socket->write(response + answer.body);
        socket->disconnectFromHost();
        return;
    }
    socket->write(response);
    auto* trickle = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    // The lambda keeps its own copy of the body, so it does not depend on the Answer outliving it.
    connect(trickle, &QTimer::timeout, socket, [socket, trickle, sent, body = answer.body] {
        if (*sent == body.size()) {
            trickle->stop();
            socket->disconnectFromHost();
            return;
        }
        // One byte per tick: a 3-byte body at 100 ms takes three ticks to send and a fourth to
        // close.
        socket->write(body.mid((*sent)++, 1));
    });
    trickle->start(answer.trickleMilliseconds);
}
