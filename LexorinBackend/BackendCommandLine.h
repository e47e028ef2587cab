#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QTextStream>

#include <optional>

// lexorin-backend's command line:
//   serve [--listen HOST:PORT] [--database URL] [--tls-certificate F --tls-key F]
//         [--agent-id ID] [--agent-api URL] [--agent-api-key-file F]
//   add-user NAME | revoke-user NAME | list-users   [--database URL]
// Exit status: 0 success, 1 the operation failed (the reason on standard error),
// 2 a usage error.
class BackendCommandLine {
public:
    enum ExitStatus { success = 0, failure = 1, usageError = 2 };

    static constexpr quint16 defaultPort = 8788;

    BackendCommandLine(QTextStream& out, QTextStream& err);

    // `arguments` without the program name. `serve` runs the event loop until the
    // program is asked to stop (SIGINT or SIGTERM).
    int run(const QStringList& arguments);

    static QString helpText();

    struct ListenAddress {
        QHostAddress address;
        quint16 port = defaultPort;
    };
    // "127.0.0.1:8788", "[::1]:8788", "localhost:0"; nothing when malformed.
    static std::optional<ListenAddress> parseListenAddress(const QString& text);

private:
    int serve(const QStringList& arguments);
    int addUser(const QStringList& arguments);
    int revokeUser(const QStringList& arguments);
    int deleteUser(const QStringList& arguments);
    int listUsers(const QStringList& arguments);

    QTextStream& m_out;
    QTextStream& m_err;
};
