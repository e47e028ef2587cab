#pragma once

#include "translation/TutorSessionProviding.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Asks the backend for a short-lived voice-tutor token: POST <base>/api/v1/tutor/session,
// answered with {"token": "wss://..."}. A token is never cached.
class TutorSessionService final : public TutorSessionProviding {
public:
    using BaseURLProvider = std::function<std::optional<QUrl>()>;
    using TokenProvider = std::function<std::optional<QString>()>;

    // Both providers are read at every request; the token provider (a secret store
    // that may block) on a worker thread, never on the caller's.
    TutorSessionService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider,
                        TokenProvider tokenProvider);

    QCoro::Task<QString> createSession(std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{10'000};

    // The token of a successful answer's body, as received (untrimmed): the signed
    // conversation address (wss://, or ws:// to this machine). Throws TutorSessionError
    // missingToken when there is none or it is blank, invalidResponse when it is not
    // such an address.
    static QString tokenFromAnswer(const QByteArray& body);

private:
    QNetworkAccessManager* const m_session;
    const BaseURLProvider m_baseURLProvider;
    const TokenProvider m_tokenProvider;
};

// Always fails with the invalid-address message, without any network work.
class NoOpTutorSessionService final : public TutorSessionProviding {
public:
    QCoro::Task<QString> createSession(std::stop_token stop) override;
};
