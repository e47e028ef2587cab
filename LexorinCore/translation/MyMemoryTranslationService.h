#pragma once

#include "TranslationProviding.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

// A key-free alternative translator: the public MyMemory API, asked with
// GET <base>?q=<text>&langpair=en|ru&mt=1. Reports failures as TranslationError only.
class MyMemoryTranslationService final : public TranslationProviding {
public:
    MyMemoryTranslationService(QNetworkAccessManager* session, QUrl baseURL);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{8000};

    // The translation of a successful answer's body, its three entities decoded and
    // trimmed. Throws TranslationError: invalidResponse for a body of another shape,
    // serviceRejected for a service status other than 200, emptyTranslation.
    static QString translationFromAnswer(const QByteArray& body);

private:
    QNetworkAccessManager* const m_session;
    const QUrl m_baseURL;
};
