#pragma once

#include "TranslationProviding.h"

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

private:
    QNetworkAccessManager* const m_session;
    const QUrl m_baseURL;
};
