#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The command line of lexorin-translator:
//   lexorin-translator [--listen HOST:PORT] [--dictionaries DIR] [--libretranslate URL]
struct TranslatorOptions {
    static constexpr quint16 defaultPort = 8787;

    QHostAddress address = QHostAddress::LocalHost;
    QString host = QStringLiteral("127.0.0.1"); // as printed in the "listening on" line
    quint16 port = defaultPort;                 // 0: any free port
    QString dictionaries = QStringLiteral("/usr/share/dictd");
    std::optional<QUrl> libreTranslate;
    bool help = false;

    struct Parsed;
    // The options, or the message for a command line that cannot be used.
    static Parsed parse(const QStringList& arguments);

    static QString usage();
};

struct TranslatorOptions::Parsed {
    std::optional<TranslatorOptions> options;
    QString error;
};
