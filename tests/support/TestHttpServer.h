#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>

// A small HTTP/1.1 server on 127.0.0.1 with a free port, for testing clients over
// real HTTP. It records every request and answers from a script: a status and a
// body, optionally after a delay, or never. It also counts connections that the
// client closed before being answered (a cancelled or timed-out request).
class TestHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        int delayMilliseconds = 0;
        bool never = false;
        int trickleMilliseconds = 0; // > 0: the body goes out one byte per interval
        // > 0: instead of `body`, this many bytes of 'x' (declared in Content-Length),
        // written only as fast as the client takes them, so no copy of them is held here.
        qint64 streamedBytes = 0;
    };

    TestHttpServer();

    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Answers are used in order; once they run out, every request gets 200 "{}".
    void enqueue(Answer answer) { m_answers.push_back(std::move(answer)); }

    const QList<Request>& requests() const { return m_requests; }
    int closedUnanswered() const { return m_closedUnanswered; }
    // How many bytes of streamed bodies the clients have taken so far.
    qint64 bytesStreamed() const { return m_bytesStreamed; }

    bool waitForRequests(int count, int timeoutMilliseconds = 5000);
    bool waitForClosedUnanswered(int count, int timeoutMilliseconds = 5000);

private:
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    QList<Request> m_requests;
    int m_closedUnanswered = 0;
    qint64 m_bytesStreamed = 0;
};
