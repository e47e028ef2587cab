/*
 * Turns the translator's command-line arguments into a TranslatorOptions value, or into a Russian
 * error message naming the argument that cannot be used. parse walks the arguments left to right
 * and accepts both "--name value" and "--name=value". Help flags only set a flag, and each valued
 * option is checked before it replaces its default. The --listen value goes through parseListen,
 * which fills the address, the printed host and the port together. A repeated option overrides the
 * earlier one.
 */
#include "TranslatorOptions.h"

namespace {

// "127.0.0.1:8787", "localhost:0", "[::1]:8787", "0.0.0.0:8787".
bool parseListen(const QString& text, TranslatorOptions& options)
{
    // The last colon splits off the port, so the colons inside an IPv6 literal stay in the host.
    // No colon, or a colon at position 0, means there is no host. For example, "[::1]:8787" has
    // its colon at 5, giving host "[::1]" and port "8787".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        return false;
    }
    QString host = text.first(colon);
    bool ok = false;
    // toUInt fails on empty or non-numeric text, so "localhost:" is rejected, while port 0 is
    // accepted and means any free port.
    const uint port = text.sliced(colon + 1).toUInt(&ok);
    if (!ok || port > 65535) {
        return false;
    }
    // The brackets are stripped so that setAddress sees the bare IPv6 literal; they are put back
    // for the printed host below.
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.sliced(1, host.size() - 2);
    }
    QHostAddress address;
    // "localhost" is not resolved: it becomes the IPv4 loopback, and its numeric form is what gets
    // printed.
    if (host == u"localhost") {
        address = QHostAddress(QHostAddress::LocalHost);
        host = QStringLiteral("127.0.0.1");
    } else if (!address.setAddress(host)) {
        return false;
    }
    // The options are written only after every check has passed.
    options.address = address;
    options.host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host + u']' : host;
    options.port = quint16(port);
    return true;
}

} // namespace

QString TranslatorOptions::usage()
{
    return QStringLiteral(
        "Использование: lexorin-translator [--listen HOST:PORT] [--dictionaries DIR] [--libretranslate URL]\n"
        "\n"
        "Локальный англо-русский переводчик Lexorin: POST /api/v1/translate {\"text\": ...}\n"
        "отвечает {\"translation\": ...}, GET /health сообщает о словарях.\n"
        "\n"
        "  --listen HOST:PORT      адрес и порт (по умолчанию 127.0.0.1:8787; порт 0 — любой свободный)\n"
        "  --dictionaries DIR      папка словарей dictd (по умолчанию /usr/share/dictd):\n"
        "                          mueller7 (пакет mueller7-dict), затем freedict-eng-rus\n"
        "                          (пакет dict-freedict-eng-rus)\n"
        "  --libretranslate URL    чего нет в словарях, спросить у сервера LibreTranslate\n"
        "  --help                  эта справка\n");
}

TranslatorOptions::Parsed TranslatorOptions::parse(const QStringList& arguments)
{
    TranslatorOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        QString value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at '='. "-h=x" stays whole and is reported
        // as unknown.
        if (const qsizetype equals = argument.indexOf(u'='); argument.startsWith(u"--") && equals > 0) {
            value = argument.sliced(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
            continue;
        }
        const bool takesValue =
            argument == u"--listen" || argument == u"--dictionaries" || argument == u"--libretranslate";
        if (!takesValue) {
            // The message quotes the argument as typed, including any "=value".
            return {std::nullopt, QStringLiteral("Неизвестный параметр: %1").arg(arguments[i])};
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                return {std::nullopt, QStringLiteral("После %1 нужно значение").arg(argument)};
            }
            // The next argument is taken as the value even if it looks like an option, so
            // "--listen --help" fails as a bad address.
            value = arguments[++i];
        }
        if (argument == u"--listen") {
            if (!parseListen(value, options)) {
                return {std::nullopt,
                        QStringLiteral(
                            "Неверный адрес для --listen: %1 (нужно HOST:PORT, например 127.0.0.1:8787)")
                            .arg(value)};
            }
        } else if (argument == u"--dictionaries") {
            if (value.isEmpty()) {
                return {std::nullopt, QStringLiteral("Пустая папка для --dictionaries")};
            }
            options.dictionaries = value;
        } else {
            // StrictMode makes QUrl reject malformed text instead of correcting it. Because an
            // empty host is refused, "http:8787" is rejected.
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
                url.host().isEmpty()) {
                return {std::nullopt,
                        QStringLiteral("Неверный адрес для --libretranslate: %1 (нужно http://HOST:PORT)")
                            .arg(value)};
            }
            options.libreTranslate = url;
        }
    }
    return {options, QString()};
}
