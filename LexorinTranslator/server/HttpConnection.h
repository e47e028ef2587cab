#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <stop_token>

// One client connection of HttpServer: reads a request, has the handler answer it,
// writes the answer, and goes on with the next request on the same connection. It
// deletes itself when the connection ends.
class HttpConnection : public QObject {
    Q_OBJECT

public:
    HttpConnection(QTcpSocket* socket, HttpServer::Handler handler, HttpServer::Settings settings,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    // Answers `response` and closes, without reading anything more.
    void refuse(const HttpResponse& response);

signals:
    void finished();

private:
    void readAvailable();
    void processBuffer();
    void write(const HttpResponse& response, bool keepAlive, bool withBody = true);
    void closeAfterWriting();
    void end();
    static QCoro::Task<void> answer(QPointer<HttpConnection> self, HttpServer::Handler handler,
                                    HttpRequest request, std::stop_token stop);

    QTcpSocket* m_socket;
    HttpServer::Handler m_handler;
    HttpServer::Settings m_settings;
    HttpRequestReader m_reader;
    QByteArray m_buffer;
    QTimer m_idle;
    std::stop_source m_stop;
    bool m_busy = false;      // a request is being answered
    bool m_continued = false; // "100 Continue" went out for the request being read
    bool m_closing = false;   // the last answer is going out; anything read is dropped
    bool m_ended = false;
};
