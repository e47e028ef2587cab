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
// HTTP 404 with the translator's JSON error means its dictionaries have no entry.
class LocalTranslationService final : public TranslationProviding {
public:
    using BaseURLProvider = std::function<std::optional<QUrl>()>;

    // The base address is read at every call, so a changed setting applies at once.
    LocalTranslationService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

    static constexpr std::chrono::milliseconds timeout{1200};

    // The trimmed translation of a successful answer's body; throws
    // LocalTranslationError invalidResponse for anything else. When the answer names the
    // headword it came from and that is not `english` itself (an inflected form answered
    // from its base word, "children" from "child"), the headword leads the translation,
    // "child → ребёнок, дитя", so a card never passes off the base word's meaning as the
    // form's.
    static QString translationFromAnswer(const QByteArray& body, const QString& english = {});
    // Whether a refusal's body is the translator's own "no entry" answer (a JSON object
    // with an "error"), not some other server's page at that address.
    static bool isNoEntryAnswer(const QByteArray& body);

private:
    QNetworkAccessManager* const m_session;
    const BaseURLProvider m_baseURLProvider;
};
