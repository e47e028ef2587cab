/*
 * Parses lexorin-backend's command line and runs one subcommand. serve builds the storage,
 * voice-agent relay, rate limiter, API and HTTP server, then runs the Qt event loop until SIGINT
 * or SIGTERM. add-user, revoke-user, delete-user and list-users each open a DatabaseSession and
 * act on it through TokenRegistry. run picks the subcommand by the first argument: a thrown
 * UsageError becomes exit status 2 with the help text, and a thrown LexorinError becomes status 1
 * with its description. Each subcommand parses its remaining arguments with parseArguments,
 * against its own list of allowed options.
 */
#include "BackendCommandLine.h"

#include "AgentSessionRelay.h"
#include "BackendApi.h"
#include "BackendError.h"
#include "BackendHttpServer.h"
#include "BackendStorage.h"
#include "DatabaseLocation.h"
#include "DatabaseSession.h"
#include "RequestRateLimiter.h"
#include "TokenRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A usage mistake: the message goes to standard error with exit status 2.
struct UsageError {
    QString message;
};

// Positional arguments and --name value (or --name=value) options.
struct ParsedArguments {
    QStringList positional;
    // Each allowed option appears at most once here, since parseArguments refuses a repeat.
    QMap<QString, QString> options;
};

// Walks the arguments in order; anything not starting with two dashes is positional. --name=value
// splits at the first '=', so --database=a=b gives name database and value a=b. Without '=', the
// next argument is the value whatever it looks like, so in --listen --database the value of listen
// is --database. The value is taken before the name is checked, so an unknown option given last
// reports that it needs a value. An unknown or repeated option throws UsageError.
ParsedArguments parseArguments(const QStringList& arguments, const QStringList& allowedOptions)
{
    ParsedArguments parsed;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // A single-dash word such as -h counts as positional here; run looks for -h only as the
        // very first argument.
        if (!argument.startsWith(u"--")) {
            parsed.positional.append(argument);
            continue;
        }
        QString name = argument.mid(2);
        QString value;
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else {
            if (index + 1 >= arguments.size()) {
                throw UsageError{QStringLiteral("--%1 needs a value").arg(name)};
            }
            value = arguments.at(++index);
        }
        if (!allowedOptions.contains(name)) {
            throw UsageError{QStringLiteral("unknown option --%1").arg(name)};
        }
        if (parsed.options.contains(name)) {
            throw UsageError{QStringLiteral("--%1 is given twice").arg(name)};
        }
        parsed.options.insert(name, value);
    }
    return parsed;
}

// An unset variable reads as an empty string, and surrounding whitespace such as a trailing
// newline is dropped.
QString environment(const char* name)
{
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name)).trimmed();
}

// Builds the server side of TLS from a PEM certificate chain and a PEM private key; every failure
// is a configuration BackendError naming the file.
QSslConfiguration tlsConfiguration(const QString& certificateFile, const QString& keyFile)
{
    if (!QSslSocket::supportsSsl()) {
        throw BackendError(BackendError::Kind::configuration, QStringLiteral("this Qt has no TLS support"));
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty()) {
        throw BackendError(BackendError::Kind::configuration,
                           QStringLiteral("no PEM certificate in %1").arg(certificateFile));
    }
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw BackendError(BackendError::Kind::configuration,
                           QStringLiteral("cannot read %1: %2").arg(keyFile, file.errorString()));
    }
    const QByteArray pem = file.readAll();
    QSslKey key;
    // The key's algorithm is not known in advance, so RSA, then EC, then DSA are tried and the
    // first that parses wins; a key that needs a passphrase parses as none of them.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        throw BackendError(BackendError::Kind::configuration,
                           QStringLiteral("no unencrypted PEM private key in %1").arg(keyFile));
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients authenticate with tokens
    return configuration;
}

// Each setting takes the command-line option when it is present and the environment variable only
// when it is absent; an empty agent-api leaves apiBase unset.
AgentSettings agentSettings(const ParsedArguments& parsed)
{
    AgentSettings settings;
    const QString api =
        parsed.options.value(QStringLiteral("agent-api"), environment("LEXORIN_BACKEND_AGENT_API"));
    if (!api.isEmpty()) {
        settings.apiBase = QUrl(api, QUrl::StrictMode);
    }
    settings.agentId =
        parsed.options.value(QStringLiteral("agent-id"), environment("LEXORIN_BACKEND_AGENT_ID"));
    // The key never comes from the command line, where other users could read it.
    if (parsed.options.contains(QStringLiteral("agent-api-key-file"))) {
        QFile file(parsed.options.value(QStringLiteral("agent-api-key-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            throw BackendError(BackendError::Kind::configuration,
                               QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        }
        // Trimmed so a key file ending in a newline gives the bare key.
        settings.apiKey = QString::fromUtf8(file.readAll()).trimmed();
    } else {
        settings.apiKey = environment("LEXORIN_BACKEND_AGENT_API_KEY");
    }
    settings.check();
    return settings;
}

// SIGINT and SIGTERM end the event loop, so the database closes cleanly.
int signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only writes one byte to the socket pair; the event loop
// sees that byte through the notifier and quits outside the handler.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnStopSignals()
{
    // When the socket pair cannot be made, no handler is installed and SIGINT and SIGTERM keep
    // their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    // Parented to the application object, so the notifier lives as long as the event loop.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
                     [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

DatabaseLocation databaseLocation(const ParsedArguments& parsed)
{
    return DatabaseLocation::parse(parsed.options.value(QStringLiteral("database")));
}

} // namespace

BackendCommandLine::BackendCommandLine(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}

QString BackendCommandLine::helpText()
{
    return QStringLiteral(
        "lexorin-backend: keeps Lexorin learners' deck snapshots and issues voice-tutor sessions\n"
        "\n"
        "  serve [--listen HOST:PORT]            answer the API (default 127.0.0.1:8788; port 0: any free)\n"
        "        [--database URL]                SQLite file or postgresql://USER@HOST:PORT/DB\n"
        "        [--tls-certificate F --tls-key F]  HTTPS with these PEM files\n"
        "        [--agent-id ID] [--agent-api URL] [--agent-api-key-file F]\n"
        "                                        the voice-agent service for tutor sessions (also\n"
        "                                        LEXORIN_BACKEND_AGENT_ID, LEXORIN_BACKEND_AGENT_API,\n"
        "                                        LEXORIN_BACKEND_AGENT_API_KEY)\n"
        "  add-user NAME [--database URL]        add a learner and print its token (shown once)\n"
        "  revoke-user NAME [--database URL]     revoke a learner's token (the snapshots stay)\n"
        "  delete-user NAME [--database URL]     delete a learner and all their snapshots for good\n"
        "  list-users [--database URL]           the learners, their state and kept snapshots\n"
        "\n"
        "The default database is $XDG_DATA_HOME/lexorin-backend/backend.sqlite.\n");
}

std::optional<BackendCommandLine::ListenAddress> BackendCommandLine::parseListenAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535) {
        return std::nullopt;
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(u':')) {
        return std::nullopt; // an IPv6 address goes in brackets
    }
    ListenAddress listen;
    listen.port = static_cast<quint16>(port);
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        listen.address = QHostAddress(QHostAddress::LocalHost);
    } else if (!listen.address.setAddress(host)) {
        return std::nullopt;
    }
    return listen;
}

// Only the first argument is checked for help. With no arguments, help goes to standard error with
// status 2; with a help word, it goes to standard output with status 0. Exceptions other than
// UsageError and LexorinError are not caught here.
int BackendCommandLine::run(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.constFirst() == u"--help" || arguments.constFirst() == u"-h" ||
        arguments.constFirst() == u"help") {
        (arguments.isEmpty() ? m_err : m_out) << helpText();
        return arguments.isEmpty() ? usageError : success;
    }
    const QString command = arguments.constFirst();
    const QStringList rest = arguments.mid(1);
    try {
        if (command == u"serve") {
            return serve(rest);
        }
        if (command == u"add-user") {
            return addUser(rest);
        }
        if (command == u"revoke-user") {
            return revokeUser(rest);
        }
        if (command == u"delete-user") {
            return deleteUser(rest);
        }
        if (command == u"list-users") {
            return listUsers(rest);
        }
        throw UsageError{QStringLiteral("unknown command %1").arg(command)};
    } catch (const UsageError& error) {
        m_err << "lexorin-backend: " << error.message << "\n" << helpText();
        return usageError;
    } catch (const LexorinError& error) {
        m_err << "lexorin-backend: " << error.description() << "\n";
        return failure;
    }
}

// Every option is checked before storage is opened: the listen address, the TLS pair and files,
// and the agent settings. Storage is opened before the server starts listening.
int BackendCommandLine::serve(const QStringList& arguments)
{
    const ParsedArguments parsed = parseArguments(
        arguments, {QStringLiteral("listen"), QStringLiteral("database"), QStringLiteral("tls-certificate"),
                    QStringLiteral("tls-key"), QStringLiteral("agent-id"), QStringLiteral("agent-api"),
                    QStringLiteral("agent-api-key-file")});
    if (!parsed.positional.isEmpty()) {
        throw UsageError{QStringLiteral("serve takes no arguments besides options")};
    }
    const QString listenText =
        parsed.options.value(QStringLiteral("listen"), QStringLiteral("127.0.0.1:8788"));
    const std::optional<ListenAddress> listen = parseListenAddress(listenText);
    if (!listen) {
        throw UsageError{QStringLiteral("--listen wants HOST:PORT, not %1").arg(listenText)};
    }
    const bool hasCertificate = parsed.options.contains(QStringLiteral("tls-certificate"));
    // Either both or neither: comparing the two presences refuses one given alone.
    if (hasCertificate != parsed.options.contains(QStringLiteral("tls-key"))) {
        throw UsageError{QStringLiteral("--tls-certificate and --tls-key go together")};
    }
    std::optional<QSslConfiguration> tls;
    if (hasCertificate) {
        tls = tlsConfiguration(parsed.options.value(QStringLiteral("tls-certificate")),
                               parsed.options.value(QStringLiteral("tls-key")));
    }
    const AgentSettings agent = agentSettings(parsed);
    const DatabaseLocation location = databaseLocation(parsed);

    BackendStorage storage(location);
    storage.open();
    QNetworkAccessManager network;
    const AgentSessionRelay relay(&network, agent);
    RequestRateLimiter rateLimiter;
    BackendApi api(storage, relay, rateLimiter, BackendApi::Limits{});
    BackendHttpServer server(api, ConnectionGate::Limits{});
    // The returned port is the one actually bound, which differs from the requested one when 0
    // asked for any free port.
    const quint16 port = server.start(listen->address, listen->port, tls);

    if (!tls && !listen->address.isLoopback()) {
        m_err << "lexorin-backend: warning: tokens and decks cross the network in clear text; serve with "
                 "--tls-certificate and --tls-key, or behind a TLS proxy\n";
    }
    if (!agent.isConfigured()) {
        m_err << "lexorin-backend: no voice agent configured: tutor sessions answer 503\n";
    }
    // IPv6 addresses are printed in brackets, the same form --listen accepts.
    const QString host = listen->address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + listen->address.toString() + u']'
                             : listen->address.toString();
    m_out << "listening on " << (tls ? "https" : "http") << "://" << host << ':' << port << Qt::endl;
    m_err << "lexorin-backend: database " << location.describe() << Qt::endl;
    // The stop signals are installed only after the server listens. Once a stop signal quits the
    // loop, exec returns and the locals above are destroyed in reverse order, the server before
    // the storage.
    quitOnStopSignals();
    QCoreApplication::exec();
    return success;
}

// The token goes alone on standard output so it can be captured, while the note about it goes to
// standard error.
int BackendCommandLine::addUser(const QStringList& arguments)
{
    const ParsedArguments parsed = parseArguments(arguments, {QStringLiteral("database")});
    if (parsed.positional.size() != 1) {
        throw UsageError{QStringLiteral("add-user takes one learner name")};
    }
    DatabaseSession session(databaseLocation(parsed));
    const QString token =
        TokenRegistry(session).addLearner(parsed.positional.constFirst(), QDateTime::currentDateTimeUtc());
    m_out << token << Qt::endl;
    m_err << "lexorin-backend: learner " << parsed.positional.constFirst()
          << " added; the token above is shown only now (set it with: lexorin-cli secret set backend)"
          << Qt::endl;
    return success;
}

int BackendCommandLine::revokeUser(const QStringList& arguments)
{
    const ParsedArguments parsed = parseArguments(arguments, {QStringLiteral("database")});
    if (parsed.positional.size() != 1) {
        throw UsageError{QStringLiteral("revoke-user takes one learner name")};
    }
    DatabaseSession session(databaseLocation(parsed));
    TokenRegistry(session).revokeLearner(parsed.positional.constFirst(), QDateTime::currentDateTimeUtc());
    m_out << "revoked " << parsed.positional.constFirst() << Qt::endl;
    return success;
}

int BackendCommandLine::deleteUser(const QStringList& arguments)
{
    const ParsedArguments parsed = parseArguments(arguments, {QStringLiteral("database")});
    if (parsed.positional.size() != 1) {
        throw UsageError{QStringLiteral("delete-user takes one learner name")};
    }
    DatabaseSession session(databaseLocation(parsed));
    // deleteLearner returns how many snapshots went with the learner, and that count is printed in
    // the confirmation.
    const qint64 snapshots = TokenRegistry(session).deleteLearner(parsed.positional.constFirst());
    m_out << "deleted " << parsed.positional.constFirst() << " and " << snapshots << " snapshots" << Qt::endl;
    return success;
}

// Prints one tab-separated line per learner: name, active or revoked, creation time in ISO 8601,
// kept snapshot count, and last upload time or "-" when there was none.
int BackendCommandLine::listUsers(const QStringList& arguments)
{
    const ParsedArguments parsed = parseArguments(arguments, {QStringLiteral("database")});
    if (!parsed.positional.isEmpty()) {
        throw UsageError{QStringLiteral("list-users takes no arguments besides --database")};
    }
    DatabaseSession session(databaseLocation(parsed));
    for (const LearnerSummary& learner : TokenRegistry(session).learners()) {
        m_out << learner.name << '\t' << (learner.revokedAt ? "revoked" : "active") << '\t'
              << learner.createdAt.toString(Qt::ISODate) << '\t' << learner.keptVersions << " snapshots"
              << '\t'
              << (learner.lastUploadAt ? learner.lastUploadAt->toString(Qt::ISODate) : QStringLiteral("-"))
              << '\n';
    }
    // Lines end with a bare newline rather than Qt::endl, so the stream is flushed once at the
    // end.
    m_out.flush();
    return success;
}
