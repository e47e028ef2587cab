#pragma once

#include "TranslationProviding.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// The instant first guess: an offline translation server on the learner's machine,
// asked with POST <base>/api/v1/translate {"text"} and answering {"translation"}.
// The whole exchange is bounded by 1.2 s, so a missing server never delays typing.
class LocalTranslationService final : public TranslationProviding {
public:
    using BaseURLProvider = std::function<std::optional<QUrl>()>;

    // The base address is read at every call, so a changed setting applies at once.
    LocalTranslationService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{1200};

    // The trimmed translation of a successful answer's body; throws
    // LocalTranslationError invalidResponse for anything else.
    static QString translationFromAnswer(const QByteArray& body);

private:
    QNetworkAccessManager* const m_session;
    const BaseURLProvider m_baseURLProvider;
};
