#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stop_token>

class QNetworkAccessManager;

// A LibreTranslate-compatible server, for what the dictionaries cannot answer:
// POST <base>/translate {"q", "source": "en", "target": "ru", "format": "text"} and
// the answer's "translatedText".
class LibreTranslateClient {
public:
    LibreTranslateClient(QNetworkAccessManager* session, QUrl base, std::chrono::milliseconds timeout);

    // The trimmed translation. Throws LibreTranslateError for a refusal, an unexpected
    // answer or the text given back untranslated, NetworkError for transport failures
    // (a time-out among them) and CancellationError on a stop request.
    QCoro::Task<QString> translate(QString text, std::stop_token stop) const;

    const QUrl& base() const { return m_base; }

private:
    QNetworkAccessManager* m_session;
    QUrl m_base;
    std::chrono::milliseconds m_timeout;
};
