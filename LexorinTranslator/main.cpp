// lexorin-translator: the offline English-Russian translator the application asks
// first. See server/TranslatorOptions.h for the command line.
#include "lookup/DictionaryTranslator.h"
#include "server/HttpServer.h"
#include "server/TranslationEndpoint.h"
#include "server/TranslatorOptions.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <chrono>
#include <cstdio>

namespace {

// What the dictionaries cannot answer goes to LibreTranslate within this time, so the
// answer still reaches the application within its 1.2 s.
constexpr std::chrono::milliseconds libreTranslateTimeout{1000};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lexorin-translator"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // The program name is dropped from the arguments. A parse error prints the message and the
    // usage to stderr and exits with 2; help prints the usage to stdout and exits with 0.
    const TranslatorOptions::Parsed parsed = TranslatorOptions::parse(QCoreApplication::arguments().mid(1));
    if (!parsed.options) {
        err << "lexorin-translator: " << parsed.error << "\n\n" << TranslatorOptions::usage();
        return 2;
    }
    const TranslatorOptions& options = *parsed.options;
    if (options.help) {
        out << TranslatorOptions::usage();
        return 0;
    }

    // Problems with individual dictionaries are only reported; the program stops (exit 1) only
    // when no source at all was found.
    QStringList problems;
    QList<DictionaryTranslator::Source> sources =
        DictionaryTranslator::sourcesIn(options.dictionaries, problems);
    for (const QString& problem : problems) {
        err << "lexorin-translator: " << problem << '\n';
    }
    if (sources.isEmpty()) {
        err << "lexorin-translator: "
            << QStringLiteral(
                   "в папке %1 нет словарей mueller7 или freedict-eng-rus (файлы .index и .dict.dz); "
                   "установите пакет mueller7-dict или укажите папку параметром --dictionaries")
                   .arg(options.dictionaries)
            << '\n';
        return 1;
    }

    DictionaryTranslator translator(std::move(sources));
    // The session is declared before the client that receives its address, so it is destroyed
    // after it.
    QNetworkAccessManager session;
    // Without the LibreTranslate option, the endpoint gets an empty optional and answers from the
    // dictionaries alone.
    std::optional<LibreTranslateClient> libreTranslate;
    if (options.libreTranslate) {
        libreTranslate.emplace(&session, *options.libreTranslate, libreTranslateTimeout);
    }
    TranslationEndpoint endpoint(translator, std::move(libreTranslate));
    // The handler holds the endpoint by reference; the endpoint and the translator are declared
    // earlier, so they outlive the server.
    HttpServer server(
        [&endpoint](HttpRequest request, std::stop_token stop) {
            return endpoint.handle(std::move(request), std::move(stop));
        },
        HttpServer::Settings{});
    // An address already in use gets its own hint; any other failure prints the server's error
    // text. Both exit with 1.
    if (!server.listen(options.address, options.port)) {
        const QString reason = server.serverError() == QAbstractSocket::AddressInUseError
                                   ? QStringLiteral("адрес уже занят (переводчик уже запущен?)")
                                   : server.errorString();
        err << "lexorin-translator: "
            << QStringLiteral("не удалось слушать %1:%2: %3").arg(options.host).arg(options.port).arg(reason)
            << '\n';
        return 1;
    }
    // The port printed is the one the server reports, not the one requested.
    out << "listening on http://" << options.host << ':' << server.serverPort() << Qt::endl;
    return application.exec();
}
