#pragma once

#include "TranslationProviding.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// The quality translation: the DeepL REST API with the learner's own key. Keys
// ending in ":fx" go to the free-tier host, others to the paid host.
class DeepLTranslationService final : public TranslationProviding {
public:
    using APIKeyProvider = std::function<std::optional<QString>()>;
    using ContextProvider = std::function<QString()>;

    // The key provider may block (a keyring read): it runs on a worker thread, never
    // on the caller's. `endpointOverride`, when given, is the complete request URL.
    DeepLTranslationService(QNetworkAccessManager* session, APIKeyProvider apiKeyProvider,
                            ContextProvider contextProvider,
                            std::optional<QUrl> endpointOverride = std::nullopt);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{4000};
    static QUrl endpointForKey(const QString& trimmedKey);

    // The first translation's trimmed text of a successful answer's body; throws
    // DeepLTranslationError invalidResponse for anything else.
    static QString translationFromAnswer(const QByteArray& body);
    // The `message` of a rejection's body, or empty.
    static QString rejectionMessage(const QByteArray& body);

private:
    QNetworkAccessManager* const m_session;
    const APIKeyProvider m_apiKeyProvider;
    const ContextProvider m_contextProvider;
    const std::optional<QUrl> m_endpointOverride;
};
