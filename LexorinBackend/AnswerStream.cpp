/*
 * Streams a response body onto a socket in bounded steps driven by the socket's bytesWritten
 * signal, and aborts when the client stops draining it. send writes the head and creates an
 * AnswerStream parented to the socket, so it is deleted with the socket. Each bytesWritten
 * restarts the stall timer and refills the buffer until the whole body has been written.
 */
#include "AnswerStream.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcAnswerStream, "lexorin.backend.stream")

void AnswerStream::send(QTcpSocket* socket, const QByteArray& head, QByteArray body,
                        std::chrono::milliseconds stallTimeout)
{
    socket->write(head);
    // Owned through its QObject parent, the socket; nothing else deletes it.
    auto* stream = new AnswerStream(socket, std::move(body), stallTimeout);
    stream->pump();
}

AnswerStream::AnswerStream(QTcpSocket* socket, QByteArray body, std::chrono::milliseconds stallTimeout)
    : QObject(socket), m_socket(socket), m_body(std::move(body))
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        if (m_socket) {
            qCInfo(lcAnswerStream).noquote()
                << m_socket->peerAddress().toString() << "read nothing for" << m_stall.interval()
                << "ms; cut off after" << m_sent << "bytes";
            m_socket->abort();
        }
    });
    connect(socket, &QIODevice::bytesWritten, this, [this] {
        m_stall.start(); // the client is reading
        pump();
    });
    m_stall.start();
}

void AnswerStream::pump()
{
    if (!m_socket) {
        return;
    }
    // Tops up only while fewer than `ahead` bytes are queued, with chunks of up to `ahead`: 100
    // KiB queued admits one more 256 KiB chunk, so the queue can briefly reach almost twice
    // `ahead`.
    while (m_sent < m_body.size() && m_socket->bytesToWrite() < ahead) {
        const qint64 chunk = qMin(ahead, m_body.size() - m_sent);
        const qint64 written = m_socket->write(m_body.constData() + m_sent, chunk);
        // A failed or empty write ends the connection instead of spinning in this loop.
        if (written <= 0) {
            m_socket->abort();
            return;
        }
        m_sent += written;
    }
    // Also true at the first pump for an empty body, so a head-only answer closes at once.
    if (m_sent == m_body.size()) {
        m_stall.stop();
        m_socket->disconnectFromHost(); // once the rest has gone out
        disconnect(m_socket, &QIODevice::bytesWritten, this, nullptr);
    }
}
