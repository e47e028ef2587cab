#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QTcpSocket;

// Sends a large answer as the client reads it: at most `ahead` bytes wait in the socket's
// buffer, and the body itself is the one the storage gave (shared, not copied for each
// connection), so a client that does not read costs little memory. A client that takes
// nothing for the stall time is cut off. Lives as a child of its socket.
class AnswerStream : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 ahead = 256 * 1024;

    // Writes `head` (the status line and header fields), then `body`, then closes.
    static void send(QTcpSocket* socket, const QByteArray& head, QByteArray body,
                     std::chrono::milliseconds stallTimeout);

private:
    AnswerStream(QTcpSocket* socket, QByteArray body, std::chrono::milliseconds stallTimeout);
    void pump();

    QPointer<QTcpSocket> m_socket;
    const QByteArray m_body;
    qint64 m_sent = 0;
    QTimer m_stall;
};
